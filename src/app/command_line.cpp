/*
 * Turns the program's arguments into one answer and prints it. The scan in readCommandLine either
 * returns at once with help or version text, or runs to the end and gives the first refusal it
 * met, or else the collected run settings. One table of Qt options serves both the scan, which has
 * to step over them and their values, and the help text, so the two list the same options.
 * printAnswer then picks the stream and the exit status; the parsing itself writes nothing and
 * changes no shared state.
 */
#include "command_line.h"

#include <cerrno>
#include <cstring>
#include <optional>

#include "profile_name.h"

namespace aerolux {
namespace {

// Differs from the 1 that printAnswer returns for failed output, so a script can tell a wrong
// command line from lost text.
constexpr int kExitUsage = 2;

using Value = QtOption::Value;

QString helpText() {
  QString qt;
  for (const QtOption& option : qtOptions()) {
    const QString item = *option.valueName
                             ? QStringLiteral("%1 <%2>").arg(QLatin1String(option.name),
                                                             QLatin1String(option.valueName))
                             : QLatin1String(option.name);
    qt += (qt.isEmpty() ? QStringLiteral("  ") : QStringLiteral(", ")) + item;
  }
  // Wrapped at the commas so that no line is longer than a terminal's 80 columns.
  QString wrapped;
  // Index in wrapped where the current line begins, so that wrapped.size() - lineStart is that
  // line's length so far.
  qsizetype lineStart = 0;
  for (const QString& part : qt.split(QStringLiteral(", "))) {
    const bool first = wrapped.isEmpty();
    // The 2 is the separator ", ". A line of 70 characters and a part of 7 would make 79, so the
    // part moves down; a part of 6 makes 78 and stays, which leaves room for the comma if the line
    // ends there.
    if (!first && wrapped.size() - lineStart + 2 + part.size() > 78) {
      wrapped += QStringLiteral(",\n");
      // Taken before the indent is added, so the two spaces count towards the new line's length.
      lineStart = wrapped.size();
      wrapped += QStringLiteral("  ");
    } else if (!first) {
      wrapped += QStringLiteral(", ");
    }
    wrapped += part;
  }
  return QStringLiteral(
             "Usage: aerolux [--help | --version | --quit | --background] [--profile NAME]\n"
             "               [Qt options]\n"
             "\n"
             "Desktop console for the Ventaro USB fan and the maker's meters. Set AEROLUX_HIDAPI "
             "to the\n"
             "bundled device simulator to try it without a fan (see aerolux(1)).\n"
             "\n"
             "Options:\n"
             "  -h, --help     Print this help and exit.\n"
             "  -v, --version  Print the version and exit.\n"
             "  --quit         End the console that runs, and exit.\n"
             "  --background   Start in the tray without a window, as at login (the window\n"
             "                 opens when no tray shows within 30 s).\n"
             "  --profile NAME Apply the profile NAME once the fan is open; given to a console\n"
             "                 that runs already, that console applies it.\n"
             "\n"
             "One console runs per user and device library: starting aerolux again brings its "
             "window up.\n"
             "\n"
             "Qt's own options are taken by Qt:\n") +
         wrapped + u'\n';
}

bool isHelp(const QString& argument) {
  return argument == QLatin1String("--help") || argument == QLatin1String("-h") ||
         argument == QLatin1String("-?");
}

bool isVersion(const QString& argument) {
  return argument == QLatin1String("--version") || argument == QLatin1String("-v");
}

// The text goes in through a single arg() call, so a "%1" that the user typed is shown as typed
// and not replaced.
CommandLineAnswer refuse(const QString& text) {
  return {CommandLineAnswer::Action::Refuse,
          QStringLiteral("aerolux: %1 (aerolux --help lists the options)\n").arg(text), kExitUsage};
}

// How many arguments from `at` on are a Qt option and its value: 0 when `at` is none of Qt's,
// -1 when it is one whose value is missing.
int qtOptionLength(const QStringList& given, qsizetype at) {
  QString argument = given[at];
  // Qt reads "--platform" as "-platform".
  if (argument.startsWith(QLatin1String("--"))) argument.remove(0, 1);
  for (const QtOption& option : qtOptions()) {
    const QLatin1String name(option.name);
    // "--platform xcb" arrives here as "-platform" and gives 2; as the last argument it gives -1.
    // Only the presence of a next argument is checked, not what it looks like.
    if (argument == name) {
      if (option.value == Value::None) return 1;
      return at + 1 < given.size() ? 2 : -1;
    }
    // "-style=fusion" is one argument and gives 1. "-platform=xcb" matches nothing, since that
    // option takes its value only from the next argument, and ends up refused as unknown.
    if (option.value == Value::NextOrAttached && argument.startsWith(name + u'=')) return 1;
  }
  return 0;
}

}  // namespace

// An option without a value has an empty valueName, not a null one: helpText dereferences the
// pointer to tell the two kinds apart.
const QList<QtOption>& qtOptions() {
  // QGuiApplication's, QApplication's and X11's, as Qt 6.4 documents them; Qt also reads
  // -qmljsdebugger with its value in the next argument.
  static const QList<QtOption> options = {
      {"-platform", Value::Next, "name[:options]"},
      {"-platformpluginpath", Value::Next, "path"},
      {"-platformtheme", Value::Next, "theme"},
      {"-plugin", Value::Next, "plugin"},
      {"-qwindowgeometry", Value::Next, "geometry"},
      {"-qwindowicon", Value::Next, "icon"},
      {"-qwindowtitle", Value::Next, "title"},
      {"-reverse", Value::None, ""},
      {"-session", Value::Next, "session"},
      {"-display", Value::Next, "host:screen"},
      {"-geometry", Value::Next, "geometry"},
      {"-style", Value::NextOrAttached, "style"},
      {"-stylesheet", Value::NextOrAttached, "file"},
      {"-widgetcount", Value::None, ""},
      {"-qmljsdebugger", Value::NextOrAttached, "port"},
  };
  return options;
}

CommandLineAnswer readCommandLine(const QStringList& arguments) {
  const QStringList given = arguments.mid(1);
  // Kept instead of returned, because a later --help or --version still has to win. Once set it is
  // not replaced, so the message names the first mistake.
  std::optional<CommandLineAnswer> refusal;
  CommandLineAnswer run;
  for (qsizetype i = 0; i < given.size(); ++i) {
    const QString& argument = given[i];
    // Ends the scan, so a --help behind it is refused as an argument; a "--" with nothing after it
    // is accepted.
    if (argument == QLatin1String("--")) {
      // What follows is arguments, and the console takes none.
      if (!refusal && i + 1 < given.size()) {
        refusal = refuse(QStringLiteral("unexpected argument '%1'").arg(given[i + 1]));
      }
      break;
    }
    if (isHelp(argument)) return {CommandLineAnswer::Action::Print, helpText(), 0};
    if (isVersion(argument)) {
      return {CommandLineAnswer::Action::Print,
              QStringLiteral("aerolux %1\n").arg(QStringLiteral(AEROLUX_VERSION)), 0};
    }
    if (argument == QLatin1String("--quit")) {
      run.quit = true;
      continue;
    }
    if (argument == QLatin1String("--background")) {
      run.background = true;
      continue;
    }
    if (argument == QLatin1String("--profile") ||
        argument.startsWith(QLatin1String("--profile="))) {
      const bool attached = argument.startsWith(QLatin1String("--profile="));
      if (!attached && i + 1 >= given.size()) {
        if (!refusal) refusal = refuse(QStringLiteral("--profile needs a value"));
        continue;
      }
      // The name is taken before the refusal is looked at, so that it is skipped in either case:
      // in "--bogus --profile -v" the "-v" is a name and prints no version. The 10 is the length
      // of "--profile=".
      const QString name = attached ? argument.mid(10) : given[++i];
      if (refusal) continue;
      if (const QString problem = profileNameProblem(name); !problem.isEmpty()) {
        refusal = refuse(QStringLiteral("--profile: %1").arg(problem));
      } else if (!run.profile.isEmpty()) {
        // An empty run.profile means that none was given yet.
        refusal = refuse(QStringLiteral("--profile is given more than once"));
      } else {
        run.profile = profileName(name);
      }
      continue;
    }
    const int qt = qtOptionLength(given, i);
    if (qt > 0) {
      i += qt - 1;  // a value is Qt's as well, whatever it looks like
      continue;
    }
    if (refusal) continue;  // help and version further on still win
    // Must come before the test for a leading dash, which would call a known Qt option without its
    // value unknown.
    if (qt < 0) {
      // A lone "-" and an empty argument are no options and get the other message.
      refusal = refuse(QStringLiteral("%1 needs a value").arg(argument));
    } else if (argument.size() > 1 && argument.startsWith(u'-')) {
      refusal = refuse(QStringLiteral("unknown option '%1'").arg(argument));
    } else {
      refusal = refuse(QStringLiteral("unexpected argument '%1'").arg(argument));
    }
  }
  // A refusal discards what run collected, so "--quit --bogus" quits nothing.
  if (refusal) return *refusal;
  return run;
}

int printAnswer(const CommandLineAnswer& answer, std::FILE* out, std::FILE* err) {
  if (answer.action == CommandLineAnswer::Action::Run) return 0;
  std::FILE* to = answer.action == CommandLineAnswer::Action::Print ? out : err;
  const QByteArray bytes = answer.text.toLocal8Bit();
  // Cleared so that an older error is not reported as the reason; if the failed write sets none,
  // EIO stands in below.
  errno = 0;
  // fwrite may only fill the buffer, so a full disk can first show at the flush.
  const bool written =
      std::fwrite(bytes.constData(), 1, size_t(bytes.size()), to) == size_t(bytes.size()) &&
      std::fflush(to) == 0;
  if (written) return answer.status;
  // A refusal stays one, whether or not its line could be written.
  if (to == err) return answer.status;
  // Reached when help or version text was lost on a stream other than err: the status becomes 1
  // although the answer itself carried 0.
  std::fprintf(err, "aerolux: cannot print: %s\n", std::strerror(errno ? errno : EIO));
  std::fflush(err);
  return 1;
}

}  // namespace aerolux
