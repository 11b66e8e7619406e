#pragma once

#include <QString>
#include <stdexcept>

namespace aerolux {

// Base of every failure the device layer reports. The message is kept as a QString so that
// hidapi's wide error texts survive unchanged; what() gives the same text in UTF-8.
class DeviceError : public std::runtime_error {
 public:
  explicit DeviceError(const QString& message)
      : std::runtime_error(message.toStdString()), message_(message) {}
  const QString& message() const { return message_; }

 private:
  QString message_;
};

// A failure that hidapi reported (or the library could not be used at all).
class HidError : public DeviceError {
 public:
  using DeviceError::DeviceError;
};

// Why an open failed, as far as the person at the computer can do something about it.
enum class OpenFailureKind {
  NoPermission,          // the device is there but this user may not open it
  HeldByAnotherProgram,  // Windows: another program holds it (the refusal often shows only at
                         // the first read or write, which then fails with this kind too)
  Other,
};

// A failed open of a device. Its message keeps hidapi's text, except for a missing permission,
// where hidapi's text (strerror, translated under other locales) is replaced by one that names
// the fix.
class DeviceOpenError : public HidError {
 public:
  DeviceOpenError(const QString& message, OpenFailureKind kind) : HidError(message), kind_(kind) {}
  OpenFailureKind kind() const { return kind_; }

 private:
  OpenFailureKind kind_;
};

// Misuse of a device handle: opening an open device, using a closed one.
class DeviceStateError : public DeviceError {
 public:
  using DeviceError::DeviceError;
};

// Use of a device that holds no open handle (never opened, closed, or closed by its loss).
class DeviceNotOpenError : public DeviceStateError {
 public:
  DeviceNotOpenError() : DeviceStateError(QStringLiteral("Device is not open.")) {}
};

// A send to a device that its host no longer holds: the host chose another device meanwhile, which
// is open, so "not open" would be wrong. An upload stops at it.
class DeviceLeftError : public DeviceStateError {
 public:
  DeviceLeftError()
      : DeviceStateError(QStringLiteral("The command was not sent: another device was chosen.")) {}
};

// Work that was waiting when the run ended: the console is releasing the fan, so the work goes no
// further, and nobody is left to tell (detach ends it without a word).
class RunEndedError : public DeviceError {
 public:
  RunEndedError() : DeviceError(QStringLiteral("The console is ending.")) {}
};

}  // namespace aerolux
