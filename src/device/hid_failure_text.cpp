#include "hid_failure_text.h"

#include <QRegularExpression>

#include "device_errors.h"

namespace aerolux {
namespace {

constexpr unsigned kErrorAccessDenied = 0x5;
constexpr unsigned kErrorSharingViolation = 0x20;

QString noReason(HidOperation operation) {
  const QString why = QStringLiteral("the libusb backend gives no reason");
  switch (operation) {
    case HidOperation::Open:
      return QStringLiteral("the device could not be opened (%1)").arg(why);
    case HidOperation::SetNonblocking:
      return QStringLiteral("the device refused non-blocking reads (%1)").arg(why);
    case HidOperation::Read:
      return QStringLiteral("the device stopped answering (%1)").arg(why);
    case HidOperation::Write:
      return QStringLiteral("the device did not take the report (%1)").arg(why);
    case HidOperation::Exit:
      break;
  }
  return QStringLiteral("hidapi could not shut down (%1)").arg(why);
}

QString reasonFor(HidOperation operation, HidTextCause cause, const QString& hidapiText) {
  switch (cause) {
    case HidTextCause::NoReason:
      return noReason(operation);
    case HidTextCause::AccessDenied:
      // hidapi opens a device that it may not read and write without any rights rather than
      // failing, so the refusal usually shows at the first read or write. Windows gives no user
      // rights to a HID device; what refuses is a program that holds it on its own.
      return QStringLiteral(
                 "Windows denies this program access to the device, most likely because another "
                 "program holds it; close that program, then choose the device again (%1)")
          .arg(hidapiText);
    case HidTextCause::SharingViolation:
      return QStringLiteral(
                 "another program holds the device; close that program, then choose the device "
                 "again (%1)")
          .arg(hidapiText);
    case HidTextCause::Other:
      break;
  }
  return hidapiText;
}

}  // namespace

HidTextCause classifyHidapiText(const QString& hidapiText) {
  if (hidapiText.trimmed() == QLatin1String("hid_error is not implemented yet")) {
    return HidTextCause::NoReason;
  }
  static const QRegularExpression windowsCode(QStringLiteral(": \\(0x([0-9A-Fa-f]{8})\\)"));
  const QRegularExpressionMatch match = windowsCode.match(hidapiText);
  if (!match.hasMatch()) return HidTextCause::Other;
  switch (match.captured(1).toUInt(nullptr, 16)) {
    case kErrorAccessDenied:
      return HidTextCause::AccessDenied;
    case kErrorSharingViolation:
      return HidTextCause::SharingViolation;
    default:
      return HidTextCause::Other;
  }
}

bool meansHeldByAnotherProgram(HidTextCause cause) {
  return cause == HidTextCause::AccessDenied || cause == HidTextCause::SharingViolation;
}

QString hidFailureReason(HidOperation operation, const QString& hidapiText) {
  return reasonFor(operation, classifyHidapiText(hidapiText), hidapiText);
}

void throwHidFailure(HidOperation operation, const QString& what, const QString& hidapiText,
                     const std::function<bool()>& stillConnected) {
  const HidTextCause cause = classifyHidapiText(hidapiText);
  if (meansHeldByAnotherProgram(cause) && stillConnected && !stillConnected()) {
    throw HidError(
        what +
        QStringLiteral(". Error: the device was disconnected (%1)").arg(hidapiText.trimmed()));
  }
  const QString message =
      what + QStringLiteral(". Error: ") + reasonFor(operation, cause, hidapiText);
  if (meansHeldByAnotherProgram(cause)) {
    throw DeviceOpenError(message, OpenFailureKind::HeldByAnotherProgram);
  }
  throw HidError(message);
}

}  // namespace aerolux
