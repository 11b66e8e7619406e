#include "command_line.h"

#include <cerrno>
#include <cstring>

namespace aerolux {
namespace {

constexpr int kExitUsage = 2;

const QString kHelp = QStringLiteral(
    "Usage: aerolux [--help | --version | --quit] [Qt options]\n"
    "\n"
    "Desktop console for the Ventaro USB fan and the maker's meters. Set AEROLUX_HIDAPI to the\n"
    "bundled device simulator to try it without a fan (see aerolux(1)).\n"
    "\n"
    "Options:\n"
    "  -h, --help     Print this help and exit.\n"
    "  -v, --version  Print the version and exit.\n"
    "  --quit         End the console that runs, and exit.\n"
    "\n"
    "One console runs per user and device library: starting aerolux again brings its window up.\n"
    "\n"
    "Qt's own options, such as -platform <name>, -style <name> and -qwindowgeometry <geometry>,\n"
    "are taken by Qt.\n");

bool isHelp(const QString& argument) {
  return argument == QLatin1String("--help") || argument == QLatin1String("-h") ||
         argument == QLatin1String("-?");
}

bool isVersion(const QString& argument) {
  return argument == QLatin1String("--version") || argument == QLatin1String("-v");
}

CommandLineAnswer refuse(const QString& text) {
  return {CommandLineAnswer::Action::Refuse,
          QStringLiteral("aerolux: %1 (aerolux --help lists the options)\n").arg(text), kExitUsage};
}

}  // namespace

CommandLineAnswer readCommandLine(const QStringList& arguments) {
  const QStringList given = arguments.mid(1);
  const qsizetype end = given.indexOf(QStringLiteral("--"));
  const QStringList options = end < 0 ? given : given.first(end);
  for (const QString& argument : options) {
    if (isHelp(argument)) return {CommandLineAnswer::Action::Print, kHelp, 0};
    if (isVersion(argument)) {
      return {CommandLineAnswer::Action::Print,
              QStringLiteral("aerolux %1\n").arg(QStringLiteral(AEROLUX_VERSION)), 0};
    }
  }
  CommandLineAnswer run;
  for (qsizetype i = 0; i < given.size(); ++i) {
    if (i == end) continue;
    const QString& argument = given[i];
    if ((end < 0 || i < end) && argument == QLatin1String("--quit")) {
      run.quit = true;
      continue;
    }
    const bool option = (end < 0 || i < end) && argument.size() > 1 && argument.startsWith(u'-');
    return refuse(QString::fromLatin1(option ? "unknown option '%1'" : "unexpected argument '%1'")
                      .arg(argument));
  }
  return run;
}

int printAnswer(const CommandLineAnswer& answer, std::FILE* out, std::FILE* err) {
  if (answer.action == CommandLineAnswer::Action::Run) return 0;
  std::FILE* to = answer.action == CommandLineAnswer::Action::Print ? out : err;
  const QByteArray bytes = answer.text.toLocal8Bit();
  errno = 0;
  const bool written =
      std::fwrite(bytes.constData(), 1, size_t(bytes.size()), to) == size_t(bytes.size()) &&
      std::fflush(to) == 0;
  if (written) return answer.status;
  // A refusal stays one, whether or not its line could be written.
  if (to == err) return answer.status;
  std::fprintf(err, "aerolux: cannot print: %s\n", std::strerror(errno ? errno : EIO));
  std::fflush(err);
  return 1;
}

}  // namespace aerolux
