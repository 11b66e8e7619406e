#include "cli_error.h"
#include "command.h"

namespace aerolux::cli {

extern const Command kListCommand;
extern const Command kStatusCommand;
extern const Command kWatchCommand;
extern const Command kGearCommand;
extern const Command kPwmCommand;
extern const Command kResetGearsCommand;
extern const Command kCurveSetCommand;
extern const Command kCurveResetCommand;

const QList<const Command*>& commands() {
  static const QList<const Command*> all = {
      &kListCommand, &kStatusCommand,     &kWatchCommand,    &kGearCommand,
      &kPwmCommand,  &kResetGearsCommand, &kCurveSetCommand, &kCurveResetCommand};
  return all;
}

QCommandLineOption safeOptionSpec() {
  return {QStringLiteral("safe"),
          QStringLiteral("For the commands that send: append GEAR=0, to every command, as the "
                         "window's Safely Ctrl does.")};
}

bool safeOption(const QCommandLineParser& parser) { return parser.isSet(QStringLiteral("safe")); }

int wholeArgument(const QString& text, WholeRange range, const QString& what, const QString& unit) {
  bool ok = false;
  const int value = text.toInt(&ok, 10);
  if (!ok || !range.contains(value)) {
    throw usageError(QStringLiteral("%1 must be a whole number, %2%3, not \"%4\"")
                         .arg(what, toRangeText(range), unit, text));
  }
  return value;
}

int positiveArgument(const QString& text, const QString& what) {
  bool ok = false;
  const int value = text.toInt(&ok, 10);
  if (!ok || value < 1) {
    throw usageError(
        QStringLiteral("%1 must be a whole number, 1 or more, not \"%2\"").arg(what, text));
  }
  return value;
}

}  // namespace aerolux::cli
