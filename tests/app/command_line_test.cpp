#include "command_line.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QSize>
#include <QTemporaryDir>
#include <QUuid>
#include <cstring>

#include "test_platform.h"

#if !defined(_WIN32)
#include <signal.h>
#endif

namespace aerolux::test {
namespace {

using Action = CommandLineAnswer::Action;

TEST(CommandLine, HelpAndVersionPrintAndAnythingElseIsRefusedWithOneLine) {
  const struct {
    QStringList given;  // after the program's name
    Action action;
    int status;
    const char* starts;
  } cases[] = {
      {{}, Action::Run, 0, ""},
      {{"--help"}, Action::Print, 0, "Usage: aerolux "},
      {{"-h"}, Action::Print, 0, "Usage: aerolux "},
      {{"--version"}, Action::Print, 0, "aerolux " AEROLUX_VERSION "\n"},
      {{"-v"}, Action::Print, 0, "aerolux " AEROLUX_VERSION "\n"},
      // Before Qt has taken its options, help and version are found among them.
      {{"-platform", "offscreen", "--version"}, Action::Print, 0, "aerolux " AEROLUX_VERSION},
      {{"--bogus", "--help"}, Action::Print, 0, "Usage: aerolux "},
      {{"--bogus"}, Action::Refuse, 2, "aerolux: unknown option '--bogus'"},
      {{"-x"}, Action::Refuse, 2, "aerolux: unknown option '-x'"},
      {{"curve.json"}, Action::Refuse, 2, "aerolux: unexpected argument 'curve.json'"},
      {{"--", "--help"}, Action::Refuse, 2, "aerolux: unexpected argument '--help'"},
      {{"--"}, Action::Run, 0, ""},
      {{"--quit"}, Action::Run, 0, ""},
      {{"--background"}, Action::Run, 0, ""},
      {{"--background", "-platform", "offscreen"}, Action::Run, 0, ""},
      {{"--", "--quit"}, Action::Refuse, 2, "aerolux: unexpected argument '--quit'"},
      // A value of Qt's option is Qt's, whatever it looks like.
      {{"-qwindowtitle", "--help"}, Action::Run, 0, ""},
      {{"-qwindowtitle", "-v", "stray"}, Action::Refuse, 2, "aerolux: unexpected argument 'stray'"},
      {{"-platform"}, Action::Refuse, 2, "aerolux: -platform needs a value"},
      {{"--style"}, Action::Refuse, 2, "aerolux: --style needs a value"},
      {{"-platform=offscreen"}, Action::Refuse, 2, "aerolux: unknown option '-platform=offscreen'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given.join(u' ').toStdString());
    const CommandLineAnswer answer =
        readCommandLine(QStringList{QStringLiteral("/some/build/aerolux")} + c.given);
    EXPECT_EQ(answer.action, c.action);
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.quit, c.given == QStringList{"--quit"});
    EXPECT_EQ(answer.background, c.given.value(0) == QStringLiteral("--background"));
    EXPECT_EQ(answer.text.left(qsizetype(std::strlen(c.starts))), QLatin1String(c.starts))
        << answer.text.toStdString();
    if (answer.action == Action::Refuse) {
      EXPECT_EQ(answer.text.count(u'\n'), 1) << "one line";
      EXPECT_TRUE(answer.text.endsWith(u'\n'));
    }
  }
  const QString help = readCommandLine({"aerolux", "--help"}).text;
  EXPECT_TRUE(help.contains("--version"));
  EXPECT_TRUE(help.contains("-platform"));
  EXPECT_FALSE(help.contains("/some/build")) << "the program's name, not its path";
}

// A profile's name is checked where it is typed, before any console is asked to apply it.
TEST(CommandLine, AProfileToApplyIsTakenByNameOrRefused) {
  const struct {
    QStringList given;
    const char* profile;  // empty: refused with `refusal`
    const char* refusal;
  } cases[] = {
      {{"--profile", "Night"}, "Night", ""},
      {{"--profile=  Night "}, "Night", ""},
      {{"--background", "--profile", "--quit"}, "--quit", ""},  // a name, whatever it looks like
      {{"--profile", "Nuit d'été", "-platform", "offscreen"}, "Nuit d'été", ""},
      {{"--profile"}, "", "aerolux: --profile needs a value"},
      {{"--profile", ""}, "", "aerolux: --profile: a profile needs a name"},
      {{"--profile=  "}, "", "aerolux: --profile: a profile needs a name"},
      {{"--profile", "a\tb"}, "", "aerolux: --profile: a profile name cannot hold control"},
      {{"--profile", "A", "--profile", "B"}, "", "aerolux: --profile is given more than once"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given.join(u' ').toStdString());
    const CommandLineAnswer answer = readCommandLine(QStringList{"aerolux"} + c.given);
    if (*c.profile) {
      EXPECT_EQ(answer.action, Action::Run) << answer.text.toStdString();
      EXPECT_EQ(answer.profile, QString::fromUtf8(c.profile));
    } else {
      EXPECT_EQ(answer.action, Action::Refuse);
      EXPECT_EQ(answer.status, 2);
      EXPECT_TRUE(answer.text.startsWith(QString::fromUtf8(c.refusal)))
          << answer.text.toStdString();
    }
  }
  EXPECT_TRUE(readCommandLine({"aerolux", "--help"}).text.contains("--profile NAME"));
}

// Qt cannot name its options before the application object exists, so the table stands in for it:
// each of them, in every form Qt reads, is left to Qt.
TEST(CommandLine, EachOfQtsOptionsIsPassedThrough) {
  using Value = QtOption::Value;
  for (const QtOption& option : qtOptions()) {
    const QString name = QLatin1String(option.name);
    QList<QStringList> forms;
    for (const QString& dashed : {name, u'-' + name}) {
      if (option.value == Value::None) forms.append({dashed});
      if (option.value != Value::None) forms.append({dashed, QStringLiteral("some-value")});
      if (option.value == Value::NextOrAttached) forms.append({dashed + QStringLiteral("=v")});
    }
    for (const QStringList& form : forms) {
      SCOPED_TRACE(form.join(u' ').toStdString());
      const CommandLineAnswer answer = readCommandLine(QStringList{"aerolux"} + form);
      EXPECT_EQ(answer.action, Action::Run) << answer.text.toStdString();
    }
    EXPECT_TRUE(readCommandLine({"aerolux", "--help"}).text.contains(name)) << "the help lists it";
  }
  // Qt 6.4 documents these; the table must not lose one of them.
  QStringList names;
  for (const QtOption& option : qtOptions()) names << QLatin1String(option.name);
  for (const char* documented :
       {"-platform", "-platformpluginpath", "-platformtheme", "-plugin", "-qwindowgeometry",
        "-qwindowicon", "-qwindowtitle", "-reverse", "-session", "-display", "-geometry", "-style",
        "-stylesheet", "-widgetcount", "-qmljsdebugger"}) {
    EXPECT_TRUE(names.contains(QLatin1String(documented))) << documented;
  }
}

TEST(CommandLine, AHelpThatCannotBeWrittenFails) {
  if (!kPosix) GTEST_SKIP() << kPosixOnly;
  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  std::FILE* err = std::tmpfile();
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(printAnswer(readCommandLine({"aerolux", "--help"}), full, err), 1);
  std::rewind(err);
  char line[200] = {};
  ASSERT_NE(std::fgets(line, sizeof line, err), nullptr);
  EXPECT_STREQ(line, "aerolux: cannot print: No space left on device\n");
  // A refusal that cannot be written is still a refusal.
  EXPECT_EQ(printAnswer(readCommandLine({"aerolux", "--bogus"}), full, full), 2);
  std::fclose(full);
  std::fclose(err);
}

// The installed program, as a user starts it: beside the test binary (build/bin).
class Program : public ::testing::Test {
 protected:
  static QString binDir() { return QCoreApplication::applicationDirPath(); }

  void SetUp() override {
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("AEROLUX_HIDAPI", binDir() + QStringLiteral("/" AEROLUX_SIM_FILE_NAME));
    env.insert("AEROLUX_SIM", "");
    env.remove("AEROLUX_SIM_CONTROL");
    env.remove("AEROLUX_SIM_LOG");
    // Its settings in a folder of the test's own, never the user's.
    env.insert("XDG_CONFIG_HOME", home.path());
    env.insert("XDG_RUNTIME_DIR", home.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // A console of its own, never one that another test (or the user) runs.
    env.insert("AEROLUX_CONSOLE_SOCKET",
               QStringLiteral("aerolux-test-") + QUuid::createUuid().toString(QUuid::Id128));
    process.setProcessEnvironment(env);
  }

  void start(const QStringList& args) {
    process.start(binDir() + QStringLiteral("/aerolux"), args);
    ASSERT_TRUE(process.waitForStarted(10000));
  }

  // Exit status, or -1 when it did not exit by itself.
  int finish() {
    EXPECT_TRUE(process.waitForFinished(30000)) << "still running";
    // Windows' text mode ends lines with CR LF.
    out = process.readAllStandardOutput().replace("\r\n", "\n");
    err = process.readAllStandardError().replace("\r\n", "\n");
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  }

  QTemporaryDir home;
  QProcess process;
  QByteArray out;
  QByteArray err;
};

TEST_F(Program, PrintsOrRefusesAndNeverOpensTheWindow) {
  const struct {
    QStringList args;
    int status;
    QByteArray out;  // its start
    QByteArray err;  // its start, the whole of it one line
  } cases[] = {
      {{"--help"}, 0, "Usage: aerolux ", ""},
      {{"--version"}, 0, "aerolux " AEROLUX_VERSION "\n", ""},
      {{"-platform", "offscreen", "--version"}, 0, "aerolux " AEROLUX_VERSION "\n", ""},
      {{"--bogus"}, 2, "", "aerolux: unknown option '--bogus'"},
      {{"-platform", "offscreen", "--bogus"}, 2, "", "aerolux: unknown option '--bogus'"},
      {{"stray"}, 2, "", "aerolux: unexpected argument 'stray'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.join(u' ').toStdString());
    start(c.args);
    EXPECT_EQ(finish(), c.status);
    EXPECT_TRUE(out.startsWith(c.out)) << out.toStdString();
    if (c.out.isEmpty()) {
      EXPECT_TRUE(out.isEmpty()) << out.toStdString();
    }
    EXPECT_TRUE(err.startsWith(c.err)) << err.toStdString();
    EXPECT_EQ(err.count('\n'), c.err.isEmpty() ? 0 : 1) << err.toStdString();
  }
}

// Without a display Qt's window system cannot start (it aborts the program): the console's own
// options are answered before it would.
TEST_F(Program, AnswersAndRefusesWithoutADisplay) {
  QProcessEnvironment env = process.processEnvironment();
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) env.remove(name);
  process.setProcessEnvironment(env);
  const struct {
    QStringList args;
    int status;
    QByteArray out;
    QByteArray err;
  } cases[] = {
      {{"--frob"}, 2, "", "aerolux: unknown option '--frob'"},
      {{"foo"}, 2, "", "aerolux: unexpected argument 'foo'"},
      {{"-style", "Fusion", "--frob"}, 2, "", "aerolux: unknown option '--frob'"},
      {{"-platform"}, 2, "", "aerolux: -platform needs a value"},
      {{"--version"}, 0, "aerolux " AEROLUX_VERSION "\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.join(u' ').toStdString());
    start(c.args);
    EXPECT_EQ(finish(), c.status);
    EXPECT_TRUE(out.startsWith(c.out)) << out.toStdString();
    if (c.out.isEmpty()) {
      EXPECT_TRUE(out.isEmpty()) << out.toStdString();
    }
    EXPECT_TRUE(err.startsWith(c.err)) << err.toStdString();
    EXPECT_EQ(err.count('\n'), c.err.isEmpty() ? 0 : 1) << err.toStdString();
  }
}

// Qt's own options are Qt's (here the first window's geometry, its style, direction and title,
// and a count of widgets at the end); the program runs until it is stopped, and keeps what it
// keeps on the way out.
TEST_F(Program, TakesQtsOptionsAndEndsCleanlyOnSigterm) {
#if defined(_WIN32)
  GTEST_SKIP() << kPosixOnly << ": POSIX signals";
#else
  start({"-platform", "offscreen", "-qwindowgeometry", "790x560+20+30", "--style=Fusion",
         "-reverse", "-qwindowtitle", "A fan", "-widgetcount"});
  // Until the program catches SIGTERM (/proc shows it), the signal would end it at once.
  const QString status = QStringLiteral("/proc/%1/status").arg(process.processId());
  const auto catchesTerm = [&] {
    QFile file(status);
    if (!file.open(QIODevice::ReadOnly)) return false;
    for (const QByteArray& line : file.readAll().split('\n')) {
      if (line.startsWith("SigCgt:")) {
        return ((line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGTERM - 1)) & 1) != 0;
      }
    }
    return false;
  };
  QElapsedTimer waited;
  waited.start();
  while (!catchesTerm() && process.state() == QProcess::Running && waited.elapsed() < 30000) {
    process.waitForFinished(20);
  }
  ASSERT_EQ(process.state(), QProcess::Running) << process.readAllStandardError().toStdString();
  ASSERT_TRUE(catchesTerm());
  ASSERT_EQ(::kill(pid_t(process.processId()), SIGTERM), 0);
  EXPECT_EQ(finish(), 0) << err.toStdString();

  QSettings kept(home.filePath("aerolux/aerolux.conf"), QSettings::IniFormat);
  EXPECT_EQ(kept.value("window/size").toSize(), QSize(790, 560));
#endif
}

}  // namespace
}  // namespace aerolux::test
