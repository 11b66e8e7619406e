/*
 * Gathers what the commands share: the list of them, the options added from their flags, and the
 * parsing of whole numbers. The list holds pointers to the objects that the accessors return. Both
 * argument checkers go through wholeNumber, so they agree on what a number looks like and differ
 * only in the values they accept.
 */
#include <QRegularExpression>

#include "cli_error.h"
#include "command.h"

namespace aerolux::cli {

// Each built on first use, in its own file.
const Command& listCommand();
const Command& statusCommand();
const Command& watchCommand();
const Command& gearCommand();
const Command& pwmCommand();
const Command& resetGearsCommand();
const Command& curveSetCommand();
const Command& curveResetCommand();
const Command& profileListCommand();
const Command& profileShowCommand();
const Command& profileSaveCommand();
const Command& profileDeleteCommand();
const Command& profileApplyCommand();
const Command& ruleListCommand();
const Command& ruleStatusCommand();

// Pointers are kept, so each accessor must return an object that lives as long as the program, as
// a function-local static does. A new command needs a declaration above and an entry here.
const QList<const Command*>& commands() {
  static const QList<const Command*> all = {
      &listCommand(),          &statusCommand(),      &watchCommand(),        &gearCommand(),
      &pwmCommand(),           &resetGearsCommand(),  &curveSetCommand(),     &curveResetCommand(),
      &profileListCommand(),   &profileShowCommand(), &profileApplyCommand(), &profileSaveCommand(),
      &profileDeleteCommand(), &ruleListCommand(),    &ruleStatusCommand()};
  return all;
}

QList<QCommandLineOption> ownOptions(const Command& command) {
  // A copy, so the appends below never change the shared Command.
  QList<QCommandLineOption> options = command.options;
  // Both flags are needed: a command may send and still not offer --safe.
  if (command.sends && command.offersSafe) {
    options.append({QStringLiteral("safe"),
                    QStringLiteral("For the commands that send: append GEAR=0, to every command, "
                                   "as the window's Safely Ctrl does.")});
  }
  if (command.viaConsole) {
    options.append({QStringLiteral("direct"),
                    QStringLiteral("Open the fan itself even while the aerolux console runs, "
                                   "instead of asking the console to do it.")});
  }
  return options;
}

bool safeOption(const QCommandLineParser& parser) { return parser.isSet(QStringLiteral("safe")); }

bool directOption(const QCommandLineParser& parser) {
  return parser.isSet(QStringLiteral("direct"));
}

QString signalName(int signal) {
  // A number without a case still gets a readable text: 9 becomes "signal 9".
  switch (signal) {
    case 1:
      return QStringLiteral("SIGHUP");
    case 2:
      return QStringLiteral("SIGINT");
    case 15:
      return QStringLiteral("SIGTERM");
    default:
      return QStringLiteral("signal %1").arg(signal);
  }
}

namespace {

// Digits, with a minus sign for a number below zero (which the range then refuses by name).
// Nothing around them: " 60" is refused as "60.0" is, whatever QString::toInt would let through.
int wholeNumber(const QString& text, bool* ok) {
  // At most nine digits keeps the value inside an int: 999999999 passes, 1000000000 is refused
  // here and never overflows.
  static const QRegularExpression digits(QStringLiteral("^-?[0-9]{1,9}$"));
  *ok = digits.match(text).hasMatch();
  // Base ten is fixed, so 010 is ten and not octal eight. A mismatch gives 0, which is also a
  // valid number, so callers must test ok first.
  return *ok ? text.toInt(ok, 10) : 0;
}

}  // namespace

int wholeArgument(const QString& text, WholeRange range, const QString& what, const QString& unit) {
  bool ok = false;
  const int value = wholeNumber(text, &ok);
  // Text that is no number and a number out of range get the same error, which quotes the text as
  // typed.
  if (!ok || !range.contains(value)) {
    throw usageError(QStringLiteral("%1 must be a whole number, %2%3, not \"%4\"")
                         .arg(what, toRangeText(range), unit, text));
  }
  return value;
}

int positiveArgument(const QString& text, const QString& what) {
  bool ok = false;
  const int value = wholeNumber(text, &ok);
  // Both 0 and -3 parse as numbers and are refused here; the upper end is the nine digits of
  // wholeNumber.
  if (!ok || value < 1) {
    throw usageError(
        QStringLiteral("%1 must be a whole number, 1 or more, not \"%2\"").arg(what, text));
  }
  return value;
}

}  // namespace aerolux::cli
