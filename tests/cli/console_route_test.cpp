// aeroluxctl while the aerolux console runs: the real console program and the real aeroluxctl,
// each against a simulated fan of its own process (each simulator log tells who wrote to a fan and
// who opened one), at a console socket of the test's own.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <chrono>
#include <memory>
#include <vector>

#include "console_settings.h"
#include "link_client.h"
#include "link_verbs.h"
#include "own_console_socket.h"
#include "run_task.h"
#include "test_interrupt.h"
#include "test_platform.h"

namespace aerolux::test {
namespace {

using namespace std::chrono_literals;

QString binDir() { return QCoreApplication::applicationDirPath(); }

struct CtlRun {
  int status = -1;
  QByteArray out;
  QByteArray err;
  qint64 ms = 0;
  QStringList outLines() const {
    return QString::fromUtf8(out).split(QRegularExpression(QStringLiteral("\r?\n")),
                                        Qt::SkipEmptyParts);
  }
};

// The lines of a simulator's log.
QStringList logLines(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

// The command texts a simulator's fans received, in order.
QStringList writesIn(const QString& path) {
  QStringList texts;
  static const QRegularExpression text(QStringLiteral(" write .* text=\"([^\"]*)\""));
  for (const QString& line : logLines(path)) {
    const auto match = text.match(line);
    if (match.hasMatch()) texts << match.captured(1);
  }
  return texts;
}

int eventsIn(const QString& path, const QString& event) {
  int count = 0;
  static const QRegularExpression stamp(QStringLiteral("^\\d+ "));
  for (const QString& line : logLines(path)) {
    if (line.contains(stamp) && line.section(u' ', 1, 1) == event) ++count;
  }
  return count;
}

class ConsoleRouteTest : public ::testing::Test {
 protected:
  ConsoleRouteTest() {
    useOwnConsoleSocket(home_);
    env_ = QProcessEnvironment::systemEnvironment();
    env_.insert(QStringLiteral("AEROLUX_HIDAPI"),
                binDir() + QStringLiteral("/" AEROLUX_SIM_FILE_NAME));
    env_.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.path());
    env_.insert(QStringLiteral("APPDATA"), home_.path());
    env_.insert(QStringLiteral("XDG_RUNTIME_DIR"), home_.path());
    env_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env_.remove(QStringLiteral("AEROLUX_SIM_CONTROL"));
    socketName_ = QString::fromLocal8Bit(qgetenv("AEROLUX_CONSOLE_SOCKET"));
  }
  ~ConsoleRouteTest() override { stopAll(); }

  void stopAll() {
    for (auto& process : processes_) {
      if (process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished(10000);
      }
    }
  }

  QString consoleLog() const { return home_.filePath(QStringLiteral("console-sim.log")); }
  QString ctlLog() const { return home_.filePath(QStringLiteral("ctl-sim.log")); }

  QProcess* startCtl(const QStringList& args, const QString& sim = QStringLiteral("fan"),
                     const QString& log = {}) {
    auto& ctl = processes_.emplace_back(std::make_unique<QProcess>());
    QProcessEnvironment env = env_;
    env.insert(QStringLiteral("AEROLUX_SIM"), sim);
    env.insert(QStringLiteral("AEROLUX_SIM_LOG"), log.isEmpty() ? ctlLog() : log);
    ctl->setProcessEnvironment(env);
    makeInterruptible(*ctl);
    ctl->start(binDir() + QStringLiteral("/aeroluxctl"), args);
    EXPECT_TRUE(ctl->waitForStarted(10000));
    return ctl.get();
  }

  static CtlRun finish(QProcess* ctl, const QElapsedTimer& since) {
    EXPECT_TRUE(ctl->state() == QProcess::NotRunning || ctl->waitForFinished(60000))
        << "still running";
    CtlRun run;
    run.ms = since.elapsed();
    run.status = ctl->exitStatus() == QProcess::NormalExit ? ctl->exitCode() : -1;
    run.out = ctl->readAllStandardOutput();
    run.err = ctl->readAllStandardError();
    return run;
  }

  CtlRun ctl(const QStringList& args, const QString& sim = QStringLiteral("fan")) {
    QElapsedTimer timer;
    timer.start();
    QFile::remove(ctlLog());
    return finish(startCtl(args, sim), timer);
  }

  QTemporaryDir home_;
  QProcessEnvironment env_;
  QString socketName_;
  std::vector<std::unique_ptr<QProcess>> processes_;
};

// The tests that start the console. On Windows they take turns (a CTest lock): their consoles
// share the prefix's registry settings.
class RunningConsoleTest : public ConsoleRouteTest {
 protected:
  // The consoles end before their settings are emptied.
  ~RunningConsoleTest() override { stopAll(); }

  // The console as a user leaves it running, holding the fan chosen in an earlier run (VT2A01,
  // the first fan of `sim`). Returns once it answers that it holds the fan.
  QProcess* startConsole(const QString& sim = QStringLiteral("fan"),
                         const QByteArray& path = "sim:/dev/hidraw-sim0") {
    settings_.set("lastFan/serial", "VT2A01");
    settings_.set("lastFan/path", path);
    settings_.set("lastFan/vendorId", 0x0716);
    settings_.set("lastFan/productId", 0x0101);
    settings_.set("lastFan/listedSerial", "VT2A01");
    settings_.set("lastFan/product", "Ventaro");
    settings_.set("lastFan/manufacturer", "MAVEK");

    auto& console = processes_.emplace_back(std::make_unique<QProcess>());
    QProcessEnvironment env = env_;
    env.insert(QStringLiteral("AEROLUX_SIM"), sim);
    env.insert(QStringLiteral("AEROLUX_SIM_LOG"), consoleLog());
    console->setProcessEnvironment(env);
    console->start(binDir() + QStringLiteral("/aerolux"), {});
    EXPECT_TRUE(console->waitForStarted(10000));
    const bool holds = spinUntil(
        [this, &console] {
          if (console->state() == QProcess::NotRunning) return true;
          link::LinkClient client;
          if (!client.connectTo(socketName_, 500)) return false;
          try {
            return link::holdingOf(client.call(link::holdingRequest(), 2000)).has_value();
          } catch (const link::LinkError&) {
            return false;
          }
        },
        30s);
    EXPECT_TRUE(holds && console->state() == QProcess::Running)
        << "the console does not hold the fan: " << console->readAllStandardError().toStdString();
    return console.get();
  }

  ConsoleSettings settings_{home_.path()};
};

// A console that is there but never answers (hung, or stopped in a debugger) is passed over after
// a second: the fan is opened directly, and when that fails too both failures are told.
TEST_F(ConsoleRouteTest, AConsoleThatDoesNotAnswerIsPassedOver) {
  // Listening, so that connects succeed, but never served: this test's loop does not run while
  // aeroluxctl does.
  QLocalServer silent;
  silent.setSocketOptions(QLocalServer::UserAccessOption);
  ASSERT_TRUE(silent.listen(socketName_)) << silent.errorString().toStdString();

  const struct {
    const char* name;
    QStringList args;
    const char* sim;
    int status;
    qsizetype lines;
  } cases[] = {
      {"status, the fan there", {"status"}, "fan", 0, 1},
      {"gear, the fan there", {"gear", "2"}, "fan", 0, 0},
      {"status, no fan", {"status"}, "none", 1, 0},
      {"gear --json, no fan", {"gear", "2", "--json"}, "none", 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CtlRun run = ctl(c.args, QString::fromLatin1(c.sim));
    EXPECT_EQ(run.status, c.status) << run.err.toStdString();
    EXPECT_LT(run.ms, 20000) << "bounded by the answer's wait, not hanging on the console";
    EXPECT_EQ(run.outLines().size(), c.lines) << run.out.toStdString();
    if (c.status == 0) {
      EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
      continue;
    }
    const QString err = QString::fromUtf8(run.err);
    EXPECT_EQ(err.count(u'\n'), 1) << "one message: " << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("did not answer within 1 s"))) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("no fan is connected"))) << err.toStdString();
    if (c.args.contains(QStringLiteral("--json"))) {
      const QJsonObject result = QJsonDocument::fromJson(run.out).object();
      EXPECT_FALSE(result.value("ok").toBool(true));
      EXPECT_TRUE(result.value("error").toString().contains(QStringLiteral("did not answer")));
    }
  }
}

// What a run prints, with what differs from run to run (times, readings) and between the ways a fan
// is named ("fan at PATH", or "fan SN (PATH)" once its serial is known) made alike.
QString form(const QByteArray& bytes) {
  QString text = QString::fromUtf8(bytes);
  static const QRegularExpression stamp(
      QStringLiteral("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}(Z|[+-]\\d\\d:\\d\\d)"));
  static const QRegularExpression named(QStringLiteral("fan VT\\w+ \\(([^)]*)\\)"));
  static const QRegularExpression number(QStringLiteral("-?\\d+(\\.\\d+)?"));
  text.replace(stamp, QStringLiteral("TIME"));
  text.replace(named, QStringLiteral("fan at \\1"));
  text.replace(number, QStringLiteral("N"));
  return text;
}

// One table for every verb: through the console and with --direct, the same output, the same
// messages and the same exit status; through the console aeroluxctl loads no device library at
// all, and the console's fan receives the commands.
TEST_F(RunningConsoleTest, EveryVerbHasTheSameFormThroughTheConsoleAsDirectly) {
  QProcess* console = startConsole();
  ASSERT_EQ(console->state(), QProcess::Running);
  const QString profiles = home_.filePath(QStringLiteral("aerolux/profiles"));
  const auto saveNight = [this] {
    ASSERT_EQ(ctl({"profile", "save", "Night", "--gear", "2", "--pwm", "2=45", "--direct"}).status,
              0);
  };
  const auto noNight = [&profiles] { QFile::remove(profiles + QStringLiteral("/night.json")); };
  const QStringList points{"40", "55", "70", "60", "45", "35", "50", "65", "50", "40"};
  const struct {
    QStringList args;
    int status;
    const char* sent;  // the command the fan receives, if any
    std::function<void()> before = {};
  } cases[] = {
      {{"status"}, 0, nullptr},
      {{"status", "--json"}, 0, nullptr},
      {{"status", "--csv"}, 0, nullptr},
      {{"watch", "--count", "3", "--json"}, 0, nullptr},
      {{"gear", "2"}, 0, "GEAR=2,"},
      {{"gear", "1", "--json", "--verbose"}, 0, "GEAR=1,"},
      {{"pwm", "3", "60", "--safe", "--json"}, 0, "GSET3=60,GEAR=0,"},
      {{"reset-gears", "--json"}, 0, "GCLR=0,"},
      {{"curve", "reset", "--json"}, 0, "WIND_CLR=0,"},
      {QStringList{"curve", "set", "--cycle", "60", "--json"} + points, 0, "WIND_SAVE=0,"},
      {{"profile", "save", "Night", "--gear", "2", "--pwm", "2=45", "--json"}, 0, nullptr, noNight},
      {{"profile", "apply", "night"}, 0, "GEAR=2,", saveNight},
      {{"profile", "apply", "Night", "--json"}, 0, "GEAR=2,", saveNight},
      {{"profile", "delete", "Night", "--json"}, 0, nullptr, saveNight},
      {{"profile", "delete", "Night"}, 1, nullptr, noNight},
      {{"gear", "7", "--json"}, 2, nullptr},
      {{"--serial", "VT2A01", "--path", "sim:/dev/hidraw-sim0", "gear", "2"}, 2, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.join(u' ').toStdString());
    if (c.before) c.before();
    const int writesBefore = int(writesIn(consoleLog()).size());
    const CtlRun through = ctl(c.args);
    const QStringList consoleWrites = writesIn(consoleLog()).mid(writesBefore);
    EXPECT_FALSE(QFile::exists(ctlLog())) << "aeroluxctl loaded a device library of its own";

    if (c.before) c.before();
    const CtlRun direct = ctl(c.args + QStringList{"--direct"});
    const QStringList directWrites = writesIn(ctlLog());

    EXPECT_EQ(through.status, c.status) << through.err.toStdString();
    EXPECT_EQ(direct.status, c.status) << direct.err.toStdString();
    EXPECT_EQ(form(through.out), form(direct.out)) << through.out.toStdString() << "\n---\n"
                                                   << direct.out.toStdString();
    EXPECT_EQ(form(through.err), form(direct.err)) << through.err.toStdString() << "\n---\n"
                                                   << direct.err.toStdString();
    if (c.sent) {
      EXPECT_TRUE(consoleWrites.contains(QString::fromLatin1(c.sent)))
          << consoleWrites.join(u' ').toStdString();
      EXPECT_TRUE(directWrites.contains(QString::fromLatin1(c.sent)))
          << directWrites.join(u' ').toStdString();
    } else {
      EXPECT_TRUE(consoleWrites.isEmpty()) << consoleWrites.join(u' ').toStdString();
    }
  }
  EXPECT_EQ(console->state(), QProcess::Running);
}

// The console carries out only what is meant for the fan it holds: a --serial or --path of
// another fan goes to that fan directly.
TEST_F(RunningConsoleTest, AFanTheConsoleDoesNotHoldIsOpenedDirectly) {
  startConsole(QStringLiteral("fan count=2"));
  const struct {
    QStringList choice;
    bool console;
  } cases[] = {
      {{"--serial", "VT2A02"}, false},
      {{"--path", "sim:/dev/hidraw-sim1"}, false},
      {{"--serial", "vt2a01"}, true},
      {{"--path", "sim:/dev/hidraw-sim0"}, true},
  };
  int gear = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.choice.join(u' ').toStdString());
    const QString command = QStringLiteral("GEAR=%1,").arg(++gear % 5);
    const int before = int(writesIn(consoleLog()).size());
    const CtlRun run = ctl(c.choice + QStringList{"gear", QString::number(gear % 5)},
                           QStringLiteral("fan count=2"));
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(writesIn(consoleLog()).mid(before).contains(command), c.console);
    EXPECT_EQ(writesIn(ctlLog()).contains(command), !c.console);
  }
}

// Ten programs at once (status, watch, gear): each gets its answer, and the fan receives every
// command whole, one report each, none cut into another.
TEST_F(RunningConsoleTest, TenProgramsAtOnceAllGetTheirAnswers) {
  startConsole();
  const int before = int(writesIn(consoleLog()).size());
  QElapsedTimer timer;
  timer.start();
  std::vector<std::pair<QProcess*, QString>> runs;
  for (int i = 0; i < 10; ++i) {
    const QString log = home_.filePath(QStringLiteral("ctl-%1.log").arg(i));
    switch (i % 3) {
      case 0:
        runs.emplace_back(startCtl({"status", "--json"}, QStringLiteral("fan"), log), log);
        break;
      case 1:
        runs.emplace_back(startCtl({"watch", "--count", "5"}, QStringLiteral("fan"), log), log);
        break;
      default:
        runs.emplace_back(
            startCtl({"gear", QString::number(i % 5), "--json"}, QStringLiteral("fan"), log), log);
    }
  }
  QStringList sent;
  for (qsizetype i = 0; i < qsizetype(runs.size()); ++i) {
    SCOPED_TRACE(i);
    const CtlRun run = finish(runs[i].first, timer);
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(run.outLines().size(), i % 3 == 1 ? 5 : 1) << run.out.toStdString();
    EXPECT_FALSE(QFile::exists(runs[i].second)) << "it opened a fan of its own";
    if (i % 3 == 2) sent << QStringLiteral("GEAR=%1,").arg(i % 5);
  }
  const QStringList writes = writesIn(consoleLog()).mid(before);
  EXPECT_EQ(writes.size(), sent.size()) << writes.join(u' ').toStdString();
  for (const QString& command : sent)
    EXPECT_TRUE(writes.contains(command)) << command.toStdString();
}

// A client that goes away in the middle leaves the console as it was: a watch's stream ends, an
// upload ends as it would in the window (its WIND_SAVE reaches the fan), and the next client is
// served.
TEST_F(RunningConsoleTest, AClientKilledMidWatchOrMidUploadLeavesTheConsoleServing) {
  QProcess* console = startConsole();
  const struct {
    QStringList args;
    const char* last;  // the command that ends what the console does for it
  } cases[] = {
      {{"watch"}, nullptr},
      {{"curve", "set", "--group", "20", "40", "55", "70", "60", "45", "35", "50", "65", "50",
        "40"},
       "WIND_SAVE=0,"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.join(u' ').toStdString());
    const int before = int(writesIn(consoleLog()).size());
    QProcess* client = startCtl(c.args);
    if (c.last) {
      // Killed once the upload is under way.
      ASSERT_TRUE(spinUntil([&] { return writesIn(consoleLog()).size() > before; }, 20s));
    } else {
      ASSERT_TRUE(spinUntil([&] { return client->canReadLine(); }, 20s));
    }
    client->kill();
    client->waitForFinished(10000);
    if (c.last) {
      EXPECT_TRUE(spinUntil(
          [&] { return writesIn(consoleLog()).mid(before).contains(QLatin1String(c.last)); }, 30s))
          << writesIn(consoleLog()).mid(before).join(u' ').toStdString();
    }
    const CtlRun next = ctl({"gear", "3", "--json"});
    EXPECT_EQ(next.status, 0) << next.err.toStdString();
    EXPECT_TRUE(writesIn(consoleLog()).endsWith(QStringLiteral("GEAR=3,")));
    EXPECT_EQ(console->state(), QProcess::Running);
  }
}

// A watch through the console ends as it does on the fan: Ctrl-C and a reader that goes away
// end it quietly with status 0 after whole lines, and the console streams to the next client.
TEST_F(RunningConsoleTest, CtrlCAndAClosedPipeEndAWatchThroughTheConsoleAsOnTheFan) {
  QProcess* console = startConsole();
  // Wine 8 delivers no console events between the processes of a test run (GenerateConsoleCtrlEvent
  // fails there): on Windows only the closed pipe is tried.
  if (kPosix) {
    SCOPED_TRACE("Ctrl-C");
    QProcess* watch = startCtl({"watch", "--json"});
    ASSERT_TRUE(spinUntil([&] { return watch->canReadLine(); }, 20s));
    ASSERT_TRUE(interrupt(*watch));
    QElapsedTimer timer;
    timer.start();
    const CtlRun run = finish(watch, timer);
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
    EXPECT_TRUE(run.out.endsWith('\n'));
    for (const QString& line : run.outLines()) {
      EXPECT_TRUE(QJsonDocument::fromJson(line.toUtf8()).isObject()) << line.toStdString();
    }
  }
  {
    SCOPED_TRACE("a closed pipe");
    QProcess head;
    QProcess* watch = processes_.emplace_back(std::make_unique<QProcess>()).get();
    QProcessEnvironment env = env_;
    env.insert(QStringLiteral("AEROLUX_SIM_LOG"), ctlLog());
    watch->setProcessEnvironment(env);
    watch->setStandardOutputProcess(&head);
    head.start(binDir() + QStringLiteral("/cli_read_lines"), {QStringLiteral("2")});
    watch->start(binDir() + QStringLiteral("/aeroluxctl"), {"watch", "--csv"});
    ASSERT_TRUE(head.waitForFinished(20000));
    QElapsedTimer timer;
    timer.start();
    const CtlRun run = finish(watch, timer);
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
  }
  EXPECT_FALSE(QFile::exists(ctlLog()));
  EXPECT_EQ(ctl({"watch", "--count", "2"}).status, 0);
  EXPECT_EQ(console->state(), QProcess::Running);
}

// A console that dies while a client waits for it: the client fails soon after, as a fan that
// went away does, instead of waiting out its bounds.
TEST_F(RunningConsoleTest, AConsoleKilledWhileAClientWaitsEndsTheClientWithAnError) {
  QProcess* console = startConsole();
  QProcess* watch = startCtl({"watch"});
  ASSERT_TRUE(spinUntil([&] { return watch->canReadLine(); }, 20s));
  QElapsedTimer sinceKill;
  console->kill();
  sinceKill.start();
  const CtlRun run = finish(watch, sinceKill);
  EXPECT_EQ(run.status, 1) << run.err.toStdString();
  // Far below the 3 s a silent fan is given: the end of the connection is told at once.
  EXPECT_LT(run.ms, 2500);
  EXPECT_TRUE(run.err.contains("telemetry of the fan")) << run.err.toStdString();
  EXPECT_EQ(QString::fromUtf8(run.err).count(u'\n'), 1) << run.err.toStdString();
}

// hidapi's libusb back end lets one program hold the fan: through the console aeroluxctl does not
// even load a device library, so it opens nothing, and the console keeps its one handle.
TEST_F(RunningConsoleTest, OnLibusbTheConsoleKeepsTheOnlyHandle) {
  startConsole(QStringLiteral("stack=libusb; fan"), "1-1:1.0");
  const int opens = eventsIn(consoleLog(), QStringLiteral("open"));
  const int closes = eventsIn(consoleLog(), QStringLiteral("close"));
  ASSERT_EQ(opens - closes, 1) << "the console holds the fan";
  for (const QStringList& args :
       {QStringList{"status"}, QStringList{"gear", "2"}, QStringList{"watch", "--count", "2"}}) {
    SCOPED_TRACE(args.join(u' ').toStdString());
    const CtlRun run = ctl(args, QStringLiteral("stack=libusb; fan"));
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_FALSE(QFile::exists(ctlLog())) << "aeroluxctl opened the fan itself";
  }
  EXPECT_EQ(eventsIn(consoleLog(), QStringLiteral("open")), opens);
  EXPECT_EQ(eventsIn(consoleLog(), QStringLiteral("close")), closes);
}

TEST_F(ConsoleRouteTest, RuleStatusWithoutAConsoleSaysRulesRunOnlyThere) {
  const CtlRun run = ctl({"rule", "status"});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.out.isEmpty());
  EXPECT_EQ(QString::fromUtf8(run.err).count(u'\n'), 1) << run.err.toStdString();
  EXPECT_TRUE(run.err.contains("rules run only in the aerolux console")) << run.err.toStdString();
}

}  // namespace
}  // namespace aerolux::test
