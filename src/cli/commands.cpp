/*
 * Holds the table of commands that main searches and prints in its help, and the option helpers
 * that command files share.
 */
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
  // The list holds addresses, so building it on first use does not depend on the commands having
  // been initialised before.
  static const QList<const Command*> all = {
      &kListCommand, &kStatusCommand,     &kWatchCommand,    &kGearCommand,
      &kPwmCommand,  &kResetGearsCommand, &kCurveSetCommand, &kCurveResetCommand};
  return all;
}

void addSafeOption(QCommandLineParser& parser) {
  parser.addOption({QStringLiteral("safe"),
                    QStringLiteral("Append GEAR=0, to every command, as the window's Safely Ctrl "
                                   "does.")});
}

bool safeOption(const QCommandLineParser& parser) { return parser.isSet(QStringLiteral("safe")); }

int wholeArgument(const QString& text, int low, int high, const QString& what) {
  // ok turns false for empty text, for "2.5" and for a number too large for an int; the range
  // check then needs to cover just real ints. Both bounds are allowed values.
  bool ok = false;
  const int value = text.toInt(&ok, 10);
  if (!ok || value < low || value > high) {
    throw usageError(QStringLiteral("%1: \"%2\" is not a whole number from %3 to %4")
                         .arg(what, text)
                         .arg(low)
                         .arg(high));
  }
  return value;
}

}  // namespace aerolux::cli
