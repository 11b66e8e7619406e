// aeroluxctl: the console's device work from a terminal and from scripts, through the window's own
// device layer (src/device) and file formats (src/files).

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QMetaObject>
#include <QRegularExpression>
#include <optional>

#include "cli_error.h"
#include "command.h"
#include "curve_file.h"
#include "device_errors.h"
#include "error_relay.h"
#include "fan_commands.h"
#include "output.h"
#include "signal_bridge.h"
#include "standard_streams.h"
#include "unhandled_error.h"

namespace aerolux::cli {
namespace {

// The names are shared between registering an option and reading it, so the two cannot drift
// apart.
const QString kSerial = QStringLiteral("serial");
const QString kPath = QStringLiteral("path");
const QString kJson = QStringLiteral("json");
const QString kCsv = QStringLiteral("csv");
const QString kVerbose = QStringLiteral("verbose");

QList<QCommandLineOption> commonOptions() {
  return {{kSerial,
           QStringLiteral("Choose the fan with serial <sn> (in any case), as the device dialog "
                          "and 'aeroluxctl list' show it."),
           QStringLiteral("sn")},
          {kPath, QStringLiteral("Choose the fan at <path>, as 'aeroluxctl list' shows it."),
           QStringLiteral("path")},
          {kJson, QStringLiteral("Print one JSON object per line.")},
          {kCsv, QStringLiteral("Print CSV: a header line, then one row per line.")},
          {kVerbose, QStringLiteral("Print each send log line on stderr once it is final, as "
                                    "the window's log reads, and every failure of a curve "
                                    "upload or of a device that list could not open or query.")}};
}

// The shared options and every command's own, each once: what may stand anywhere on a command
// line, and what the general --help lists.
QList<QCommandLineOption> allOptions() {
  QList<QCommandLineOption> all = commonOptions();
  QStringList names;
  for (const QCommandLineOption& option : all) names << option.names();
  for (const Command* command : commands()) {
    for (const QCommandLineOption& option : ownOptions(*command)) {
      if (names.contains(option.names().first())) continue;
      names << option.names();
      all << option;
    }
  }
  return all;
}

void addOptions(QCommandLineParser& parser, const QList<QCommandLineOption>& options) {
  // Not addHelpOption(): it also offers --help-all, Qt's options of a GUI program, which a
  // program without a window does not have. Worded as the other options are.
  parser.addOption({{QStringLiteral("h"), QStringLiteral("help")},
                    QStringLiteral("Print this help; after a command, the command's.")});
  parser.addOption(
      {{QStringLiteral("v"), QStringLiteral("version")}, QStringLiteral("Print the version.")});
  for (const QCommandLineOption& option : options) parser.addOption(option);
}

// Qt's help names the program as it was started (a build path); ours names it as it is typed.
QString helpOf(const QCommandLineParser& parser) {
  QString text = parser.helpText();
  const QString started = QStringLiteral("Usage: ") + QCoreApplication::arguments().constFirst();
  if (text.startsWith(started))
    text.replace(0, started.size(), QStringLiteral("Usage: aeroluxctl"));
  return text;
}

QString commandList(const QString& group = {}) {
  QString text = QStringLiteral("Commands:\n");
  for (const Command* command : commands()) {
    const QString name = QLatin1String(command->name);
    if (!group.isEmpty() && !name.startsWith(group + u' ')) continue;
    const QString usage = QStringLiteral("%1 %2").arg(name, QLatin1String(command->arguments));
    text += QStringLiteral("  %1 %2\n").arg(usage.trimmed(), -24).arg(command->summary);
  }
  return text + QStringLiteral("\nRun 'aeroluxctl %1COMMAND --help' for a command's options.")
                    .arg(group.isEmpty() ? QString() : group + u' ');
}

QString generalDescription() {
  return QStringLiteral(
             "Controls the Ventaro USB fan and lists the maker's meters, as the aerolux window "
             "does.\n\n") +
         commandList();
}

// The command named by the first one or two words that are not options.
const Command* findCommand(const QStringList& words, int* used) {
  // The first match in table order wins. For the words "reset-gears --safe" the name has one word,
  // mid(0, 1) gives "reset-gears", and used becomes 1. A list shorter than the name simply does
  // not match.
  for (const Command* command : commands()) {
    const QStringList name = QString::fromLatin1(command->name).split(u' ');
    if (words.mid(0, name.size()) == name) {
      *used = int(name.size());
      return command;
    }
  }
  return nullptr;
}

// "curve" for "curve set" and "curve reset": a first word that only names commands with others.
bool isCommandGroup(const QString& word) {
  for (const Command* command : commands()) {
    if (QString::fromLatin1(command->name).startsWith(word + u' ')) return true;
  }
  return false;
}

// What "curve --help" prints, and "curve" alone beside its error.
QString groupHelp(const QString& group) {
  return QStringLiteral("Usage: aeroluxctl [options] %1 COMMAND [arguments]\n\n").arg(group) +
         commandList(group);
}

// Help and version are output like any other: one that cannot be written is a failure.
int printed(const QByteArray& text) {
  if (output::write(text) || !output::failed()) return kExitOk;
  output::error(output::failureMessage());
  return kExitDeviceFailure;
}

// With a command the hint reads 'aeroluxctl watch --help', without one 'aeroluxctl --help'. The
// status is returned, not exited with, so main must return it.
int usage(const QString& message, const QString& command = {}) {
  output::error(message);
  output::note(QStringLiteral("Try 'aeroluxctl %1--help'.")
                   .arg(command.isEmpty() ? QString() : command + u' '));
  return kExitUsage;
}

// A command line taken apart: the options with their values, and the words (the command and its
// arguments) in their order, wherever the options stood.
struct Arguments {
  QStringList options;
  QStringList words;
  QString missingValue;  // the first option given without its value: "--file"
};

// A word that starts with a dash and a digit is a number ("gear -1"), never an option: the
// command then says what range it takes. After "--" everything is a word.
Arguments splitArguments(const QStringList& args, const QList<QCommandLineOption>& known) {
  static const QRegularExpression number(QStringLiteral("^-[0-9.]"));
  Arguments split;
  for (qsizetype i = 1; i < args.size(); ++i) {
    const QString& arg = args[i];
    if (arg == QStringLiteral("--")) {
      split.words += args.mid(i + 1);
      break;
    }
    if (!arg.startsWith(u'-') || arg.size() == 1 || number.match(arg).hasMatch()) {
      split.words << arg;
      continue;
    }
    const bool isLong = arg.startsWith(QStringLiteral("--"));
    const QString name = arg.mid(isLong ? 2 : 1).section(u'=', 0, 0);
    bool takesValue = false;
    for (const QCommandLineOption& option : known) {
      if (option.names().contains(name)) takesValue = !option.valueName().isEmpty();
    }
    // One argument per option, so that a value that starts with a dash stays the value.
    const QString option = (isLong ? QStringLiteral("--") : QStringLiteral("-")) + name;
    if (takesValue && !arg.contains(u'=')) {
      if (i + 1 < args.size()) {
        split.options << arg + u'=' + args[++i];
        continue;
      }
      // Left out, so that Qt does not take the "--" after the options for its value.
      if (split.missingValue.isEmpty()) split.missingValue = option;
      continue;
    } else if (takesValue && arg.section(u'=', 1).isEmpty() && split.missingValue.isEmpty()) {
      split.missingValue = option;  // "--file=" names no file either
    }
    split.options << arg;
  }
  return split;
}

// The whole program after the command line has been read; its status is the exit status.
QCoro::Task<int> runCommand(const Command& command, const Invocation& call) {
  try {
    const int status = co_await command.run(call);
    // The command's own output is part of its work: a file that could not take it all is a
    // failure (a reader that went away is not).
    if (status == kExitOk && output::failed()) {
      output::error(output::failureMessage());
      co_return kExitDeviceFailure;
    }
    co_return status;
  } catch (const CliError& e) {
    output::error(e.message());
    co_return e.status();
  } catch (const CurveFileError& e) {
    output::error(e.message());
    co_return kExitUsage;
  } catch (const FanCommandRefused& e) {
    output::error(e.message());
    co_return kExitUsage;
  } catch (...) {
    output::error(describeError(std::current_exception()));
    co_return kExitDeviceFailure;
  }
}

// The arguments are references kept across suspensions; they must outlive the event loop, as
// main's locals do. The result travels through status, and the loop's own exit code stays 0.
QCoro::Task<> runAndQuit(const Command& command, const Invocation& call, int& status) {
  status = co_await runCommand(command, call);
  // Queued: a command that ends before the loop runs must still end the loop.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

}  // namespace
}  // namespace aerolux::cli

int main(int argc, char** argv) {
  using namespace aerolux::cli;
  prepareStandardStreams();
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("aeroluxctl"));
  QCoreApplication::setApplicationVersion(QStringLiteral(AEROLUX_VERSION));
  const QStringList args = QCoreApplication::arguments();
  const QList<QCommandLineOption> everyOption = allOptions();
  Arguments split = splitArguments(args, everyOption);

  if (!split.words.isEmpty() && split.words.first() == QStringLiteral("help")) {
    split.words.removeFirst();
    split.options << QStringLiteral("--help");
  }
  const Command* command = nullptr;
  int used = 0;
  QString group;  // "curve" when the words name a group of commands and no command of it
  if (!split.words.isEmpty()) {
    command = findCommand(split.words, &used);
    if (!command) {
      group = split.words.first();
      if (!isCommandGroup(group)) return usage(QStringLiteral("unknown command '%1'").arg(group));
      if (split.words.size() > 1) {
        output::error(QStringLiteral("unknown command '%1'").arg(split.words.mid(0, 2).join(u' ')));
        output::note(groupHelp(group));
        return kExitUsage;
      }
    }
  }

  // The command's own parser (its options and the shared ones), or without a command the general
  // one with every option. The options go before the words, so that Qt sees each option wherever
  // it was typed and never takes a word for one.
  const QString name = command ? QString::fromLatin1(command->name) : QString();
  QCommandLineParser parser;
  QList<QCommandLineOption> own;
  if (command) {
    parser.setApplicationDescription(command->description);
    own = ownOptions(*command);
    addOptions(parser, commonOptions() + own);
    parser.addPositionalArgument(name, QString(), name);
    if (command->configure) command->configure(parser);
  } else {
    parser.setApplicationDescription(generalDescription());
    addOptions(parser, everyOption);
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("What to do."),
                                 QStringLiteral("COMMAND [arguments]"));
  }
  if (!parser.parse(QStringList{args.first()} + split.options + QStringList{QStringLiteral("--")} +
                    split.words)) {
    const QStringList unknown = parser.unknownOptionNames();
    for (const QCommandLineOption& option : everyOption) {
      if (!unknown.isEmpty() && option.names().contains(unknown.first())) {
        return usage(QStringLiteral("%1 does not take --%2").arg(name, unknown.first()), name);
      }
    }
    if (!unknown.isEmpty()) {
      const QString& first = unknown.first();
      return usage(
          QStringLiteral("unknown option '%1%2'").arg(first.size() == 1 ? "-" : "--", first), name);
    }
    // Qt's sentence, in the form of this program's other lines.
    QString error = parser.errorText();
    if (error.endsWith(u'.')) error.chop(1);
    return usage(error, name);
  }
  if (parser.isSet(QStringLiteral("help"))) {
    return printed(group.isEmpty() ? helpOf(parser).toUtf8() : groupHelp(group).toUtf8() + '\n');
  }
  if (parser.isSet(QStringLiteral("version"))) {
    return printed(
        QStringLiteral("aeroluxctl %1\n").arg(QCoreApplication::applicationVersion()).toUtf8());
  }
  if (!split.missingValue.isEmpty()) {
    return usage(QStringLiteral("%1 needs a value").arg(split.missingValue), name);
  }
  if (!command) {
    if (group.isEmpty()) return usage(QStringLiteral("no command given"));
    output::error(QStringLiteral("%1 takes a command").arg(group));
    output::note(groupHelp(group));
    return kExitUsage;
  }
  // Qt would take the last of them; a script that gives two fans or two counts has a fault.
  for (const QCommandLineOption& option : commonOptions() + own) {
    if (!option.valueName().isEmpty() && parser.values(option).size() > 1 &&
        !command->repeatable.contains(option.names().first())) {
      return usage(QStringLiteral("--%1 is given more than once").arg(option.names().first()),
                   name);
    }
  }
  const QStringList arguments = parser.positionalArguments().mid(used);
  if (parser.isSet(kJson) && parser.isSet(kCsv)) {
    return usage(QStringLiteral("--json and --csv exclude each other"), name);
  }
  const Invocation call{parser,
                        arguments,
                        parser.value(kSerial),
                        parser.value(kPath),
                        parser.isSet(kJson)  ? Format::Json
                        : parser.isSet(kCsv) ? Format::Csv
                                             : Format::Human,
                        parser.isSet(kVerbose),
                        name,
                        command->viaConsole && directOption(parser)};

  ErrorRelay::install();
  // A command that sends ends its write in flight on SIGINT, SIGTERM and SIGHUP, closes the fan and
  // says how far it got; ended by the signal itself, it would leave the fan open and say nothing.
  if (command->sends) aerolux::SignalBridge::instance().catchSignals();
  int status = kExitDeviceFailure;
  auto running = runAndQuit(*command, call, status);
  QCoreApplication::exec();
  aerolux::setUnhandledErrorHandler({});
  return status;
}
