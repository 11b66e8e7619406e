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
#include <QSettings>
#include <QTemporaryDir>
#include <chrono>
#include <memory>
#include <vector>

#include "link_client.h"
#include "link_verbs.h"
#include "own_console_socket.h"
#include "run_task.h"
#include "test_interrupt.h"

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
[[maybe_unused]] QStringList writesIn(const QString& path) {
  QStringList texts;
  static const QRegularExpression text(QStringLiteral(" write .* text=\"([^\"]*)\""));
  for (const QString& line : logLines(path)) {
    const auto match = text.match(line);
    if (match.hasMatch()) texts << match.captured(1);
  }
  return texts;
}

[[maybe_unused]] int eventsIn(const QString& path, const QString& event) {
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
    env_.insert(QStringLiteral("AEROLUX_HIDAPI"), binDir() + QStringLiteral("/" AEROLUX_SIM_FILE_NAME));
    env_.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.path());
    env_.insert(QStringLiteral("APPDATA"), home_.path());
    env_.insert(QStringLiteral("XDG_RUNTIME_DIR"), home_.path());
    env_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env_.remove(QStringLiteral("AEROLUX_SIM_CONTROL"));
    socketName_ = QString::fromLocal8Bit(qgetenv("AEROLUX_CONSOLE_SOCKET"));
  }
  ~ConsoleRouteTest() override {
    for (auto& process : processes_) {
      if (process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished(10000);
      }
    }
  }

  QString consoleLog() const { return home_.filePath(QStringLiteral("console-sim.log")); }
  QString ctlLog() const { return home_.filePath(QStringLiteral("ctl-sim.log")); }

  // The console as a user leaves it running, holding the fan chosen in an earlier run (VT2A01,
  // the first fan of `sim`). Returns once it answers that it holds the fan.
  QProcess* startConsole(const QString& sim = QStringLiteral("fan"),
                         const QByteArray& path = "sim:/dev/hidraw-sim0") {
    QSettings settings(home_.filePath(QStringLiteral("aerolux/aerolux.conf")),
                       QSettings::IniFormat);
    settings.setValue("lastFan/serial", "VT2A01");
    settings.setValue("lastFan/path", path);
    settings.setValue("lastFan/vendorId", 0x0716);
    settings.setValue("lastFan/productId", 0x0101);
    settings.setValue("lastFan/listedSerial", "VT2A01");
    settings.setValue("lastFan/product", "Ventaro");
    settings.setValue("lastFan/manufacturer", "MAVEK");
    settings.sync();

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

TEST_F(ConsoleRouteTest, RuleStatusWithoutAConsoleSaysRulesRunOnlyThere) {
  const CtlRun run = ctl({"rule", "status"});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.out.isEmpty());
  EXPECT_EQ(QString::fromUtf8(run.err).count(u'\n'), 1) << run.err.toStdString();
  EXPECT_TRUE(run.err.contains("rules run only in the aerolux console")) << run.err.toStdString();
}

}  // namespace
}  // namespace aerolux::test
