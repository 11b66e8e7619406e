// The console program itself, as a user starts it again and again: beside the test in bin/, at a
// socket name of each test's own, against the simulator.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QSize>
#include <QTemporaryDir>
#include <QUuid>
#include <memory>
#include <vector>

#include "console_settings.h"
#include "console_socket.h"
#include "link_client.h"
#include "link_verbs.h"
#include "run_task.h"
#include "test_platform.h"

namespace aerolux::test {
namespace {

constexpr auto kStartWait = std::chrono::seconds(30);

class Consoles : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home.isValid());
    env = QProcessEnvironment::systemEnvironment();
    const QString bin = QCoreApplication::applicationDirPath();
    env.insert("AEROLUX_HIDAPI", bin + QStringLiteral("/" AEROLUX_SIM_FILE_NAME));
    env.insert("AEROLUX_SIM", "");
    env.remove("AEROLUX_SIM_CONTROL");
    env.remove("AEROLUX_SIM_LOG");
    env.insert("XDG_CONFIG_HOME", home.path());
    env.insert("APPDATA", home.path());
    env.insert("XDG_RUNTIME_DIR", home.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("AEROLUX_CONSOLE_SOCKET",
               QStringLiteral("aerolux-test-") + QUuid::createUuid().toString(QUuid::Id128));
    socket = link::consoleSocket(env);
  }
  void TearDown() override {
    for (auto& process : processes) {
      if (process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished(10000);
      }
    }
  }

  QProcess& start(const QStringList& args) {
    auto& process = processes.emplace_back(std::make_unique<QProcess>());
    process->setProcessEnvironment(env);
    process->start(QCoreApplication::applicationDirPath() + QStringLiteral("/aerolux"), args);
    EXPECT_TRUE(process->waitForStarted(10000));
    return *process;
  }
  // Its exit status, or -1 when it did not end by itself within the wait.
  static int finish(QProcess& process, std::chrono::milliseconds wait = kStartWait) {
    if (!spinUntil([&] { return process.state() == QProcess::NotRunning; }, wait)) return -1;
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  }
  static QByteArray out(QProcess& process) {
    return process.readAllStandardOutput().replace("\r\n", "\n");
  }
  static QByteArray err(QProcess& process) {
    return process.readAllStandardError().replace("\r\n", "\n");
  }
  // A console answers connects at its socket.
  bool listening(std::chrono::milliseconds wait = kStartWait) const {
    return spinUntil(
        [this] {
          QLocalSocket probe;
          probe.connectToServer(socket.name);
          return probe.waitForConnected(200);
        },
        wait);
  }
  // The fan that the last run chose, as a start at login finds it, and the profile files given.
  void rememberTheFanAndWriteProfiles(const std::vector<std::pair<QString, QByteArray>>& files) {
    settings.set("lastFan/serial", "VT2A01");
    settings.set("lastFan/path", QByteArray("sim:/dev/hidraw-sim0"));
    settings.set("lastFan/vendorId", 0x0716);
    settings.set("lastFan/productId", 0);
    settings.set("lastFan/listedSerial", "VT2A01");
    settings.set("lastFan/product", "Ventaro");
    QDir().mkpath(home.filePath("aerolux/profiles"));
    for (const auto& [file, text] : files) {
      QFile out(home.filePath(QStringLiteral("aerolux/profiles/") + file));
      ASSERT_TRUE(out.open(QIODevice::WriteOnly));
      out.write(text);
    }
    env.insert("AEROLUX_SIM_LOG", simLog());
  }
  QString simLog() const { return home.filePath("sim.log"); }
  // The simulator's log lines of one event ("write", "open", ...), in order.
  QStringList simEvents(const QString& event) const {
    QFile in(simLog());
    QStringList lines;
    if (!in.open(QIODevice::ReadOnly)) return lines;
    for (const QString& line : QString::fromUtf8(in.readAll()).split(u'\n')) {
      if (line.section(u' ', 1, 1) == event) lines << line;
    }
    return lines;
  }
  // What the fan received, in order.
  QStringList writes() const {
    static const QRegularExpression text(QStringLiteral(" text=\"([^\"]*)\""));
    QStringList texts;
    for (const QString& line : simEvents(QStringLiteral("write"))) {
      if (const auto match = text.match(line); match.hasMatch()) texts << match.captured(1);
    }
    return texts;
  }

  int runningCount() const {
    int running = 0;
    for (const auto& process : processes) running += process->state() != QProcess::NotRunning;
    return running;
  }

  QTemporaryDir home;
  ConsoleSettings settings{home.path()};
  QProcessEnvironment env;
  link::ConsoleSocket socket;
  std::vector<std::unique_ptr<QProcess>> processes;
};

TEST_F(Consoles, ASecondStartHandsOverAndEndsAndQuitEndsTheConsoleCleanly) {
  QProcess& console = start({"-qwindowgeometry", "800x560+10+20"});
  ASSERT_TRUE(listening()) << err(console).toStdString();
  for (const QStringList& again : {QStringList{}, QStringList{"-platform", "offscreen"}}) {
    QProcess& later = start(again);
    EXPECT_EQ(finish(later), 0) << err(later).toStdString();
    EXPECT_TRUE(out(later).isEmpty());
    EXPECT_TRUE(err(later).isEmpty()) << err(later).toStdString();
  }
  EXPECT_EQ(console.state(), QProcess::Running);

  QProcess& quit = start({"--quit"});
  EXPECT_EQ(finish(quit), 0) << err(quit).toStdString();
  EXPECT_TRUE(out(quit).isEmpty()) << out(quit).toStdString();
  EXPECT_EQ(finish(console), 0) << err(console).toStdString();
  // The end is the console's clean one: the window wrote its size on the way out.
  EXPECT_EQ(settings.get("window/size").toSize(), QSize(800, 560));
#if !defined(_WIN32)
  EXPECT_FALSE(QFileInfo::exists(socket.name)) << "the socket goes with its console";
#endif
}

// The console program answers aeroluxctl's verbs at its socket from the start; a console without
// a fan sends a program that asks for one to the fan directly, and a client killed in the middle
// of its request leaves it answering the next.
TEST_F(Consoles, TheConsoleAnswersAeroluxctlsVerbsAndGoesOnAfterAClientIsKilled) {
  QProcess& console = start({});
  ASSERT_TRUE(listening()) << err(console).toStdString();
  {
    link::LinkClient client;
    ASSERT_TRUE(client.connectTo(socket.name, 5000)) << client.errorString().toStdString();
    EXPECT_EQ(link::holdingOf(client.call(link::holdingRequest(), 5000)), std::nullopt);
    const link::Reply gear = client.call(link::gearRequest({{}, false, 2}), 5000);
    EXPECT_EQ(link::refusalOf(gear), link::Refusal::NotHeld) << gear.error.toStdString();
    const link::Reply watch = client.call(link::watchRequest({}), 5000);
    EXPECT_EQ(link::refusalOf(watch), link::Refusal::NotHeld) << watch.error.toStdString();
  }
  {
    // Half a request, then gone.
    QLocalSocket killed;
    killed.connectToServer(socket.name);
    ASSERT_TRUE(killed.waitForConnected(5000));
    killed.write(R"({"version":1,"verb":"sta)");
    killed.waitForBytesWritten(1000);
    killed.abort();
  }
  link::LinkClient next;
  ASSERT_TRUE(next.connectTo(socket.name, 5000));
  EXPECT_TRUE(next.call(link::holdingRequest(), 5000).ok);
  EXPECT_EQ(console.state(), QProcess::Running);
  QProcess& quit = start({"--quit"});
  EXPECT_EQ(finish(quit), 0) << err(quit).toStdString();
  EXPECT_EQ(finish(console), 0) << err(console).toStdString();
}

TEST_F(Consoles, QuitWithNoConsoleSaysSoInOneLineAndStartsNone) {
  QProcess& quit = start({"--quit"});
  EXPECT_EQ(finish(quit), 0);
  EXPECT_EQ(out(quit), QByteArray("aerolux: no console is running\n"));
  EXPECT_TRUE(err(quit).isEmpty()) << err(quit).toStdString();
  EXPECT_FALSE(listening(std::chrono::milliseconds(300)));
  // A later start's command line is checked where it was typed.
  QProcess& bogus = start({"--quit", "--bogus"});
  EXPECT_EQ(finish(bogus), 2);
  EXPECT_TRUE(err(bogus).startsWith("aerolux: unknown option '--bogus'"));
}

TEST_F(Consoles, ASocketThatCannotBeMadeIsSaidInOneLineAndTheConsoleRunsWithoutIt) {
#if defined(_WIN32)
  GTEST_SKIP() << "a pipe's name needs no folder";
#else
  env.insert("AEROLUX_CONSOLE_SOCKET", home.filePath("no such folder/console"));
  QProcess& quit = start({"--quit"});
  EXPECT_EQ(finish(quit), 1);
  EXPECT_TRUE(out(quit).isEmpty());
  const QByteArray problem = err(quit);
  EXPECT_TRUE(problem.startsWith("aerolux: ") && problem.endsWith('\n') && problem.count('\n') == 1)
      << problem.toStdString();

  QProcess& console = start({});
  EXPECT_EQ(finish(console, std::chrono::seconds(2)), -1) << "it runs";
  const QByteArray warned = err(console);
  EXPECT_TRUE(warned.startsWith("aerolux: ") &&
              warned.contains("; a later start opens a console of its own\n"))
      << warned.toStdString();
#endif
}

TEST_F(Consoles, AConsoleKilledOutrightLeavesASocketTheNextStartTakesOver) {
  QProcess& crashed = start({});
  ASSERT_TRUE(listening()) << err(crashed).toStdString();
  crashed.kill();  // SIGKILL: nothing of the console's own end runs
  ASSERT_TRUE(crashed.waitForFinished(10000));
#if !defined(_WIN32)
  ASSERT_TRUE(QFileInfo::exists(socket.name)) << "a killed console leaves its socket";
#endif
  QProcess& next = start({});
  ASSERT_TRUE(listening()) << err(next).toStdString();
  EXPECT_EQ(next.state(), QProcess::Running) << err(next).toStdString();
  QProcess& later = start({});
  EXPECT_EQ(finish(later), 0) << err(later).toStdString();
  EXPECT_EQ(next.state(), QProcess::Running) << "the later start handed over to the new console";
  QProcess& quit = start({"--quit"});
  EXPECT_EQ(finish(quit), 0);
  EXPECT_EQ(finish(next), 0);
}

TEST_F(Consoles, TwoStartsAtTheSameMomentMakeOneConsole) {
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    processes.clear();
    QProcess& first = start({});
    QProcess& second = start({});
    // One of them hands over to the other and ends; the other stays.
    ASSERT_TRUE(spinUntil([this] { return runningCount() < 2; }, kStartWait));
    QProcess& ended = first.state() == QProcess::NotRunning ? first : second;
    QProcess& stays = &ended == &first ? second : first;
    EXPECT_EQ(finish(ended), 0) << err(ended).toStdString();
    spinFor(std::chrono::milliseconds(500));
    EXPECT_EQ(stays.state(), QProcess::Running) << err(stays).toStdString();
    ASSERT_TRUE(listening());
    QProcess& quit = start({"--quit"});
    EXPECT_EQ(finish(quit), 0) << err(quit).toStdString();
    EXPECT_EQ(finish(stays), 0) << err(stays).toStdString();
  }
}

// The last run's fan and profiles, as a start at login finds them.
TEST_F(Consoles, ABackgroundStartOpensTheLastFanAndAppliesTheProfileItIsGiven) {
  rememberTheFanAndWriteProfiles(
      {{"night.json", R"({"version": 1, "name": "Night", "gear": 2, "pwm": {"2": 45}})"},
       {"day.json", R"({"version": 1, "name": "Day", "gear": 3, "pwm": {"3": 60}})"}});
  settings.set("start/profile", "Night");

  // The profile given wins over the one the settings name.
  QProcess& console = start({"--background", "--profile", "day"});
  ASSERT_TRUE(listening()) << err(console).toStdString();
  const QStringList day{"GSET3=60,", "GEAR=3,"};
  ASSERT_TRUE(spinUntil([&] { return writes() == day; }, kStartWait))
      << writes().join(u' ').toStdString() << err(console).toStdString();

  // A later start's profile is applied by the running console.
  QProcess& later = start({"--background", "--profile", "NIGHT"});
  EXPECT_EQ(finish(later), 0) << err(later).toStdString();
  EXPECT_TRUE(spinUntil(
      [&] {
        return writes() == day + QStringList{"GSET2=45,", "GEAR=2,"};
      },
      kStartWait))
      << writes().join(u' ').toStdString();

  // One that is not a profile is the later start's failure; the console goes on.
  QProcess& wrong = start({"--profile", "Evening"});
  EXPECT_EQ(finish(wrong), 1);
  EXPECT_TRUE(
      err(wrong).startsWith("aerolux: the running console refused: there is no profile "
                            "\"Evening\""))
      << err(wrong).toStdString();
  EXPECT_EQ(writes().size(), 4);
  EXPECT_EQ(console.state(), QProcess::Running);

  // Its check of the telemetry may still be running: the end stops it.
  QProcess& quit = start({"--quit"});
  EXPECT_EQ(finish(quit), 0);
  EXPECT_EQ(finish(console), 0) << err(console).toStdString();
}

// The console ended while a profile's apply is half way: in the curve upload, or between two of
// its units. It ends cleanly all the same (a run under the sanitizers also ends without a leak of
// the work it stopped), the fan is closed before hid_exit, and nothing more is written.
struct EndInFlight {
  const char* name;
  const char* profile;       // the file's text
  const char* endAfter;      // the write after which the end is asked for
  const char* neverWritten;  // what the stopped apply would have sent later
  bool byQuit;               // aerolux --quit, else SIGTERM
  friend void PrintTo(const EndInFlight& end, std::ostream* out) { *out << end.name; }
};

class EndsInFlight : public Consoles, public ::testing::WithParamInterface<EndInFlight> {};

TEST_P(EndsInFlight, ReleasesTheFanAndStopsTheApply) {
  if (!GetParam().byQuit && !kPosix) GTEST_SKIP() << kPosixOnly << ": POSIX signals";
  rememberTheFanAndWriteProfiles({{"breeze.json", GetParam().profile}});
  QProcess& console = start({"--background", "--profile", "breeze"});
  ASSERT_TRUE(listening()) << err(console).toStdString();
  const QString endAfter = QString::fromLatin1(GetParam().endAfter);
  ASSERT_TRUE(spinUntil([&] { return writes().contains(endAfter); }, kStartWait))
      << writes().join(u' ').toStdString() << err(console).toStdString();
  if (GetParam().byQuit) {
    QProcess& quit = start({"--quit"});
    EXPECT_EQ(finish(quit), 0) << err(quit).toStdString();
  } else {
    console.terminate();
  }
  EXPECT_EQ(finish(console), 0) << err(console).toStdString();

  EXPECT_TRUE(writes().filter(QString::fromLatin1(GetParam().neverWritten)).isEmpty())
      << "the apply went on: " << writes().join(u' ').toStdString();
  QStringList opened;
  for (const QString& line : simEvents(QStringLiteral("open"))) {
    if (line.contains(QStringLiteral("result=ok"))) opened << line.section(u' ', 2, 2);
  }
  QStringList closed;
  for (const QString& line : simEvents(QStringLiteral("close"))) closed << line.section(u' ', 2, 2);
  EXPECT_FALSE(opened.isEmpty());
  opened.sort();
  closed.sort();
  EXPECT_EQ(closed.join(u' ').toStdString(), opened.join(u' ').toStdString())
      << "every handle opened is closed, once";
  EXPECT_EQ(simEvents(QStringLiteral("misuse")), QStringList());
  ASSERT_FALSE(simEvents(QStringLiteral("exit")).isEmpty()) << "hidapi was not shut down";
  const auto at = [](const QString& line) { return line.section(u' ', 0, 0).toLongLong(); };
  EXPECT_LT(at(simEvents(QStringLiteral("close")).last()),
            at(simEvents(QStringLiteral("exit")).last()));
}

constexpr const char* kCurveProfile =
    R"({"version": 1, "name": "Breeze", "gear": 0, "pwm": {"1": 35},)"
    R"( "curve": {"points": [40, 55, 70, 60, 45, 35, 50, 65, 50, 40], "cycle_seconds": 60,)"
    R"( "points_per_group": 2}})";
constexpr const char* kGearsProfile =
    R"({"version": 1, "name": "Breeze", "gear": 3, "pwm": {"1": 20, "2": 40, "3": 60, "4": 80}})";

INSTANTIATE_TEST_SUITE_P(
    Consoles, EndsInFlight,
    ::testing::Values(
        EndInFlight{"InTheCurveUploadBySigterm", kCurveProfile, "WIND_SUM=20,", "WIND_SAVE", false},
        EndInFlight{"InTheCurveUploadByQuit", kCurveProfile, "WIND_SUM=20,", "WIND_SAVE", true},
        EndInFlight{"BetweenUnitsBySigterm", kGearsProfile, "GSET1=20,", "GEAR=", false},
        EndInFlight{"BetweenUnitsByQuit", kGearsProfile, "GSET1=20,", "GEAR=", true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace aerolux::test
