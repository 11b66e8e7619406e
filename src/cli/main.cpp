// aeroluxctl: the console's device work from a terminal and from scripts, through the window's own
// device layer (src/device) and file formats (src/files).

#include <signal.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QMetaObject>
#include <optional>

#include "cli_error.h"
#include "command.h"
#include "curve_file.h"
#include "device_errors.h"
#include "error_relay.h"
#include "hid_access.h"
#include "output.h"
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

void addCommonOptions(QCommandLineParser& parser) {
  parser.addHelpOption();
  parser.addVersionOption();
  parser.addOption({kSerial,
                    QStringLiteral("Choose the fan with serial <sn>, as the device dialog and "
                                   "'aeroluxctl list' show it."),
                    QStringLiteral("sn")});
  parser.addOption({kPath,
                    QStringLiteral("Choose the fan at <path>, as 'aeroluxctl list' shows it."),
                    QStringLiteral("path")});
  parser.addOption({kJson, QStringLiteral("Print one JSON object per line.")});
  parser.addOption({kCsv, QStringLiteral("Print CSV: a header line, then one row per line.")});
  parser.addOption({kVerbose, QStringLiteral("Print each send log line on stderr once it is "
                                             "final, as the window's log reads.")});
}

QString commandList() {
  QString text = QStringLiteral("Commands:\n");
  for (const Command* command : commands()) {
    // Commands without arguments leave a trailing space here, which trimmed() removes below.
    const QString usage = QStringLiteral("%1 %2").arg(QLatin1String(command->name),
                                                      QLatin1String(command->arguments));
    // A width of -24 pads on the right, so the summaries line up; a longer usage text is not cut
    // and pushes its summary along.
    text +=
        QStringLiteral("  %1 %2\n").arg(usage.trimmed(), -24).arg(QLatin1String(command->summary));
  }
  return text + QStringLiteral("\nRun 'aeroluxctl COMMAND --help' for a command's options.");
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

// With a command the hint reads 'aeroluxctl watch --help', without one 'aeroluxctl --help'. The
// status is returned, not exited with, so main must return it.
int usage(const QString& message, const QString& command = {}) {
  output::error(message);
  output::note(QStringLiteral("Try 'aeroluxctl %1--help'.")
                   .arg(command.isEmpty() ? QString() : command + u' '));
  return kExitUsage;
}

// The whole program after the command line has been read; its status is the exit status.
QCoro::Task<int> runCommand(const Command& command, const Invocation& call) {
  // hidapi is loaded here and not in main, so help, version and usage errors work without it.
  try {
    HidAccess::registerWith();
  } catch (const DeviceError& e) {
    output::error(QStringLiteral("cannot load hidapi: %1").arg(e.message()));
    co_return kExitDeviceFailure;
  }
  try {
    // The co_await inside the try matters: an exception from the command's coroutine is rethrown
    // at this point, where the handlers below can turn it into a status.
    co_return co_await command.run(call);
  } catch (const CliError& e) {
    // A CliError brings its own exit status, so usage mistakes and device failures stay
    // distinguishable to scripts.
    output::error(e.message());
    co_return e.status();
  } catch (const CurveFileError& e) {
    // A bad curve file counts as wrong input from the user, hence the usage status.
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
  // A closed pipe shows as a failed write (output.cpp), which ends the command quietly.
  signal(SIGPIPE, SIG_IGN);
  // Must exist before arguments() is read and before the command runs on its event loop.
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("aeroluxctl"));
  QCoreApplication::setApplicationVersion(QStringLiteral(AEROLUX_VERSION));
  const QStringList args = QCoreApplication::arguments();

  // First pass: the options every command shares, up to the command's name.
  QCommandLineParser first;
  first.setApplicationDescription(generalDescription());
  // The first pass does not know the command's options, so it must stop at the name. In "--json
  // watch --count 5" it reads --json and leaves "watch", "--count" and "5" as words, where it
  // would otherwise reject --count as unknown.
  first.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
  addCommonOptions(first);
  first.addPositionalArgument(QStringLiteral("command"), QStringLiteral("What to do."),
                              QStringLiteral("COMMAND [arguments]"));
  // parse() reports failure to the caller, while process() would print and exit by itself.
  if (!first.parse(args)) return usage(first.errorText());
  QStringList words = first.positionalArguments();
  // "help watch" becomes the words "watch --help". args keeps its original form, which is why the
  // second pass also looks for --help in words.
  if (!words.isEmpty() && words.first() == QStringLiteral("help")) {
    words.removeFirst();
    if (words.isEmpty()) {
      output::write(first.helpText().toUtf8());
      return kExitOk;
    }
    words << QStringLiteral("--help");
  }
  // The first pass acts on --version and --help just when no command follows; otherwise the second
  // pass, which reads all of args again, answers them for that command.
  if (words.isEmpty()) {
    if (first.isSet(QStringLiteral("version"))) {
      output::line(QStringLiteral("aeroluxctl ") + QCoreApplication::applicationVersion());
      return kExitOk;
    }
    if (first.isSet(QStringLiteral("help"))) {
      output::write(first.helpText().toUtf8());
      return kExitOk;
    }
    return usage(QStringLiteral("no command given"));
  }
  // Counts the words of the matched name, to be cut off the arguments later.
  int used = 0;
  const Command* command = findCommand(words, &used);
  if (!command) {
    return usage(QStringLiteral("unknown command '%1'").arg(words.first()));
  }

  // Second pass: the command's own options and arguments, anywhere after its name.
  QCommandLineParser parser;
  parser.setApplicationDescription(QString::fromLatin1(command->description));
  addCommonOptions(parser);
  // Gives the help text its usage line; the parser does not enforce positional arguments.
  parser.addPositionalArgument(QString::fromLatin1(command->name), QString(),
                               QString::fromLatin1(command->name));
  command->configure(parser);
  // Comes before the --help check, so an unknown option is an error even next to --help.
  if (!parser.parse(args)) return usage(parser.errorText(), QString::fromLatin1(command->name));
  if (parser.isSet(QStringLiteral("help")) || words.contains(QStringLiteral("--help"))) {
    output::write(parser.helpText().toUtf8());
    return kExitOk;
  }
  if (parser.isSet(QStringLiteral("version"))) {
    output::line(QStringLiteral("aeroluxctl ") + QCoreApplication::applicationVersion());
    return kExitOk;
  }
  QStringList arguments = parser.positionalArguments();
  // Drops the command's name: "watch --count 5" leaves the positional word "watch", and with used
  // at 1 the arguments are empty.
  arguments = arguments.mid(used);
  if (parser.isSet(kJson) && parser.isSet(kCsv)) {
    return usage(QStringLiteral("--json and --csv exclude each other"), command->name);
  }
  // QCommandLineParser cannot be copied, so the invocation refers to the local parser, which has
  // to live until the loop ends.
  const Invocation call{parser,
                        arguments,
                        parser.value(kSerial),
                        parser.value(kPath),
                        parser.isSet(kJson)  ? Format::Json
                        : parser.isSet(kCsv) ? Format::Csv
                                             : Format::Human,
                        parser.isSet(kVerbose)};

  // Installed before the command starts, because the coroutine runs at once up to its first
  // suspension.
  ErrorRelay::install();
  // Stands if the loop ends before the command has stored its own status.
  int status = kExitDeviceFailure;
  auto running = runAndQuit(*command, call, status);
  // A command that has already finished left its quit request queued, so exec() then returns as
  // soon as it handles it.
  QCoreApplication::exec();
  aerolux::setUnhandledErrorHandler({});
  return status;
}
