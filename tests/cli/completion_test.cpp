// The shell completions of aeroluxctl (bash, zsh, fish) as a Tab in each shell gives them, against
// the simulator: every command the program's help lists, the fans' serials in any case, the curve
// commands. Each shell runs the file the package installs.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "own_console_socket.h"
#include "test_platform.h"

namespace aerolux::test::completion {
namespace {

QString binDir() {
  const QByteArray dir = qgetenv("AEROLUX_BIN_DIR");
  return dir.isEmpty() ? QCoreApplication::applicationDirPath() : QString::fromLocal8Bit(dir);
}

enum class Shell { Bash, Zsh, Fish };

void PrintTo(Shell shell, std::ostream* out);

const char* nameOf(Shell shell) {
  switch (shell) {
    case Shell::Bash:
      return "bash";
    case Shell::Zsh:
      return "zsh";
    case Shell::Fish:
      return "fish";
  }
  return "";
}

void PrintTo(Shell shell, std::ostream* out) { *out << nameOf(shell); }

class CompletionTest : public ::testing::TestWithParam<Shell> {
 protected:
  void SetUp() override {
    useOwnConsoleSocket(dir_);
    if (!kPosix) GTEST_SKIP() << kPosixOnly << " (the shells)";
    if (QStandardPaths::findExecutable(QString::fromLatin1(nameOf(GetParam()))).isEmpty()) {
      GTEST_SKIP() << nameOf(GetParam()) << " is not installed (package " << nameOf(GetParam())
                   << ", scripts/setup installs it)";
    }
    // zsh finds a completion function by its file name, _aeroluxctl, in its fpath.
    ASSERT_TRUE(QFile::copy(QStringLiteral(AEROLUX_CTL_ZSH_COMPLETION),
                            dir_.filePath(QStringLiteral("_aeroluxctl"))));
  }

  // The environment of a user's shell with aeroluxctl on its PATH and the simulator's fans.
  QProcessEnvironment environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PATH"), binDir() + u':' + env.value(QStringLiteral("PATH")));
    env.insert(QStringLiteral("AEROLUX_HIDAPI"),
               binDir() + QStringLiteral("/" AEROLUX_SIM_FILE_NAME));
    env.insert(QStringLiteral("AEROLUX_SIM"), QStringLiteral("fan count=2; meter"));
    env.remove(QStringLiteral("AEROLUX_SIM_CONTROL"));
    env.remove(QStringLiteral("AEROLUX_SIM_LOG"));
    return env;
  }

  // What a Tab at the end of `line` offers, each word once.
  QSet<QString> complete(const QString& line) {
    QProcess shell;
    shell.setProcessEnvironment(environment());
    switch (GetParam()) {
      case Shell::Bash: {
        // The two helpers the completion takes from the bash-completion package, stood in for.
        const QString script = QStringLiteral(R"(
_init_completion() { words=("${COMP_WORDS[@]}"); cword=$COMP_CWORD; cur=${words[cword]}
  prev=${words[cword-1]}; split=false; }
__ltrim_colon_completions() { local p=${1%"${1##*:}"}; COMPREPLY=("${COMPREPLY[@]#"$p"}"); }
source "$1"
read -ra COMP_WORDS <<<"$2"
[[ $2 == *" " ]] && COMP_WORDS+=("")
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
COMPREPLY=()
_aeroluxctl
printf '%s\n' "${COMPREPLY[@]}"
)");
        shell.start(QStringLiteral("bash"),
                    {"-c", script, "-", QStringLiteral(AEROLUX_CTL_COMPLETION), line});
        break;
      }
      case Shell::Zsh:
        shell.start(QStringLiteral("zsh"),
                    {"-f", QStringLiteral(AEROLUX_ZSH_COMPLETE), dir_.path(), line});
        break;
      case Shell::Fish:
        shell.start(QStringLiteral("fish"),
                    {"--no-config", "-c", "source $argv[1]; complete -C $argv[2]",
                     QStringLiteral(AEROLUX_CTL_FISH_COMPLETION), line});
        break;
    }
    EXPECT_TRUE(shell.waitForFinished(30000)) << "still running";
    EXPECT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
    const QString err = QString::fromUtf8(shell.readAllStandardError());
    EXPECT_TRUE(err.isEmpty()) << err.toStdString();
    QSet<QString> words;
    for (const QString& reply : QString::fromUtf8(shell.readAllStandardOutput()).split(u'\n')) {
      // fish gives a description after a tab.
      const QString word = reply.section(u'\t', 0, 0);
      if (!word.isEmpty()) words.insert(word);
    }
    return words;
  }

  // The commands that aeroluxctl --help lists, with the second word of those that have one
  // ("curve set").
  static QMap<QString, QSet<QString>> helpCommands() {
    QProcess ctl;
    ctl.start(binDir() + QStringLiteral("/aeroluxctl"), {"--help"});
    EXPECT_TRUE(ctl.waitForFinished(10000));
    QMap<QString, QSet<QString>> commands;
    bool inCommands = false;
    for (const QString& line : QString::fromUtf8(ctl.readAllStandardOutput()).split(u'\n')) {
      if (line.startsWith(QStringLiteral("Commands:"))) {
        inCommands = true;
      } else if (inCommands && line.trimmed().isEmpty()) {
        break;
      } else if (inCommands) {
        // The command column ends where two spaces lead to its description.
        static const QRegularExpression column(QStringLiteral("\\s{2,}"));
        const QStringList words =
            line.trimmed().split(column).value(0).split(u' ', Qt::SkipEmptyParts);
        QSet<QString>& second = commands[words.value(0)];
        static const QRegularExpression word(QStringLiteral("^[a-z][a-z-]*$"));
        if (words.size() > 1 && word.match(words[1]).hasMatch()) second.insert(words[1]);
      }
    }
    return commands;
  }

  QTemporaryDir dir_;
};

TEST_P(CompletionTest, OffersEveryCommandOfTheHelp) {
  const auto commands = helpCommands();
  ASSERT_GE(commands.size(), 7);
  const QSet<QString> top = complete(QStringLiteral("aeroluxctl "));
  const QSet<QString> afterHelp = complete(QStringLiteral("aeroluxctl help "));
  for (auto it = commands.begin(); it != commands.end(); ++it) {
    EXPECT_TRUE(top.contains(it.key())) << it.key().toStdString();
    EXPECT_TRUE(afterHelp.contains(it.key())) << "help " << it.key().toStdString();
    if (it.value().isEmpty()) continue;
    const QSet<QString> second = complete(QStringLiteral("aeroluxctl ") + it.key() + u' ');
    for (const QString& word : it.value()) {
      EXPECT_TRUE(second.contains(word)) << it.key().toStdString() << " " << word.toStdString();
    }
  }
  EXPECT_TRUE(top.contains(QStringLiteral("help")));
}

TEST_P(CompletionTest, OffersTheFansSerialsInAnyCaseAndTheOptionsOfACommand) {
  const QSet<QString> serials{QStringLiteral("VT2A01"), QStringLiteral("VT2A02")};
  EXPECT_EQ(complete(QStringLiteral("aeroluxctl --serial ")), serials);
  EXPECT_EQ(complete(QStringLiteral("aeroluxctl --serial vt2")), serials) << "in any case";
  EXPECT_EQ(complete(QStringLiteral("aeroluxctl gear --serial vT2a02")),
            QSet<QString>{QStringLiteral("VT2A02")});
  EXPECT_TRUE(complete(QStringLiteral("aeroluxctl --serial x")).isEmpty());

  const QSet<QString> gear = complete(QStringLiteral("aeroluxctl gear "));
  for (const char* n : {"0", "1", "2", "3", "4"}) EXPECT_TRUE(gear.contains(n)) << n;
  const QSet<QString> upload = complete(QStringLiteral("aeroluxctl curve set --"));
  for (const char* option : {"--cycle", "--group", "--file", "--safe", "--serial"}) {
    EXPECT_TRUE(upload.contains(option)) << option;
  }
  EXPECT_FALSE(complete(QStringLiteral("aeroluxctl watch --")).contains("--safe"))
      << "watch sends nothing";
}

// --direct where the running console would otherwise do the work; list and the profile files that
// are only read never go through it.
TEST_P(CompletionTest, OffersDirectForTheCommandsTheConsoleCarriesOut) {
  const struct {
    const char* line;
    bool direct;
  } cases[] = {{"aeroluxctl status --", true},        {"aeroluxctl watch --", true},
               {"aeroluxctl gear 2 --", true},        {"aeroluxctl curve set --", true},
               {"aeroluxctl profile apply --", true}, {"aeroluxctl list --", false},
               {"aeroluxctl profile show --", false}, {"aeroluxctl rule status --", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(complete(QString::fromLatin1(c.line)).contains(QStringLiteral("--direct")), c.direct)
        << c.line;
  }
}

INSTANTIATE_TEST_SUITE_P(Shells, CompletionTest,
                         ::testing::Values(Shell::Bash, Shell::Zsh, Shell::Fish),
                         [](const auto& info) { return std::string(nameOf(info.param)); });

}  // namespace
}  // namespace aerolux::test::completion
