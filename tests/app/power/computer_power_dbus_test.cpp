// The computer's power and its wakes as UPower and logind tell them over a system bus of the
// test's own (run_system_bus_test), each service a stand-in process (power_standin).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QSignalSpy>
#include <memory>

#include "computer_power.h"
#include "run_task.h"

namespace aerolux {
namespace {

using namespace std::chrono_literals;
using test::spinFor;
using test::spinUntil;

class StandIn {
 public:
  explicit StandIn(const QStringList& arguments) {
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QCoreApplication::applicationDirPath() + QStringLiteral("/power_standin"),
                   arguments);
    EXPECT_TRUE(process_.waitForStarted(10000));
    EXPECT_TRUE(spinUntil([&] { return output().contains("ready\n"); })) << output().data();
  }
  ~StandIn() { stop(); }

  QByteArray output() {
    seen_ += process_.readAllStandardOutput();
    return seen_;
  }
  // Sends a line and waits until the bus has taken what it sent.
  void send(const QByteArray& line) {
    process_.write(line + '\n');
    const QByteArray done = "done " + line + '\n';
    EXPECT_TRUE(spinUntil([&] { return output().contains(done); })) << output().data();
  }
  int count(const QByteArray& text) { return int(output().count(text)); }
  void stop() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.kill();
    process_.waitForFinished(5000);
  }

 private:
  QProcess process_;
  QByteArray seen_;
};

std::unique_ptr<StandIn> upower(QStringList options = {}) {
  return std::make_unique<StandIn>(QStringList{QStringLiteral("upower")} + options);
}

std::vector<ComputerPower> seen(const QSignalSpy& spy) {
  std::vector<ComputerPower> out;
  for (const QList<QVariant>& call : spy) out.push_back(call.at(0).value<ComputerPower>());
  return out;
}

// The watch's three questions (OnBattery, the display device and its properties) answered, and
// a little time for it to take the answers in.
void waitForAnswers(StandIn& service) {
  EXPECT_TRUE(spinUntil([&] { return service.count("answered ") >= 3; }))
      << service.output().data();
  spinFor(300ms);
}

TEST(ComputerPowerDBusTest, ReadsWhatUPowerSaysAtStart) {
  struct Case {
    QStringList options;
    ComputerPower expected;
  };
  const Case cases[] = {
      {{}, ComputerPower::Ac},
      {{QStringLiteral("--on-battery")}, ComputerPower::Battery},
      {{QStringLiteral("--ups")}, ComputerPower::Ac},
      {{QStringLiteral("--ups"), QStringLiteral("--on-battery")}, ComputerPower::Battery},
      // A desktop: OnBattery is false, and there is no battery to be on.
      {{QStringLiteral("--no-battery")}, ComputerPower::Unknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.join(u' ').toStdString());
    auto service = upower(c.options);
    ComputerPowerWatch watch;
    QSignalSpy changes(&watch, &ComputerPowerWatch::changed);
    if (c.expected == ComputerPower::Unknown) {
      waitForAnswers(*service);
    } else {
      EXPECT_TRUE(spinUntil([&] { return watch.power() == c.expected; }));
    }
    EXPECT_EQ(watch.power(), c.expected);
    EXPECT_EQ(changes.count(), c.expected == ComputerPower::Unknown ? 0 : 1);
  }
}

TEST(ComputerPowerDBusTest, FollowsChangesOfTheLineAndTheBattery) {
  auto service = upower();
  ComputerPowerWatch watch;
  QSignalSpy changes(&watch, &ComputerPowerWatch::changed);
  ASSERT_TRUE(spinUntil([&] { return watch.power() == ComputerPower::Ac; }));
  service->send("battery");
  ASSERT_TRUE(spinUntil([&] { return watch.power() == ComputerPower::Battery; }));
  service->send("ac");
  ASSERT_TRUE(spinUntil([&] { return watch.power() == ComputerPower::Ac; }));
  // The battery taken out, and put back.
  service->send("absent");
  ASSERT_TRUE(spinUntil([&] { return watch.power() == ComputerPower::Unknown; }));
  service->send("present");
  ASSERT_TRUE(spinUntil([&] { return watch.power() == ComputerPower::Ac; }));
  EXPECT_EQ(seen(changes),
            (std::vector{ComputerPower::Ac, ComputerPower::Battery, ComputerPower::Ac,
                         ComputerPower::Unknown, ComputerPower::Ac}));
  // Each change came in its signal: nothing was asked again.
  EXPECT_EQ(service->count("answered "), 3) << service->output().data();
}

TEST(ComputerPowerDBusTest, UnknownWithoutUPowerAndFollowsItComingAndGoing) {
  ComputerPowerWatch watch;
  QSignalSpy changes(&watch, &ComputerPowerWatch::changed);
  spinFor(300ms);
  EXPECT_EQ(watch.power(), ComputerPower::Unknown);
  EXPECT_EQ(changes.count(), 0);

  auto service = upower();
  ASSERT_TRUE(spinUntil([&] { return watch.power() == ComputerPower::Ac; }));
  service->stop();
  ASSERT_TRUE(spinUntil([&] { return watch.power() == ComputerPower::Unknown; }));
  service = upower({QStringLiteral("--on-battery")});
  ASSERT_TRUE(spinUntil([&] { return watch.power() == ComputerPower::Battery; }));
  EXPECT_EQ(seen(changes),
            (std::vector{ComputerPower::Ac, ComputerPower::Unknown, ComputerPower::Battery}));
}

// The watch asks and goes on: a UPower that takes its time freezes nothing. (A blocking call
// would return only at D-Bus's timeout, its answer lost.)
TEST(ComputerPowerDBusTest, ASlowUPowerBlocksNothing) {
  auto service = upower({QStringLiteral("--hold"), QStringLiteral("--on-battery")});
  ComputerPowerWatch watch;
  ASSERT_TRUE(spinUntil([&] { return service->count("held") >= 2; })) << service->output().data();
  EXPECT_EQ(watch.power(), ComputerPower::Unknown);
  service->send("release");
  EXPECT_TRUE(spinUntil([&] { return watch.power() == ComputerPower::Battery; }))
      << service->output().data();
}

// Any client may send a signal with UPower's path and interface; only UPower's own count.
TEST(ComputerPowerDBusTest, SignalsFromAnotherClientDoNotCount) {
  auto service = upower();
  ComputerPowerWatch watch;
  QSignalSpy changes(&watch, &ComputerPowerWatch::changed);
  ASSERT_TRUE(spinUntil([&] { return watch.power() == ComputerPower::Ac; }));
  StandIn impostor({QStringLiteral("upower"), QStringLiteral("--unnamed")});
  impostor.send("battery");
  impostor.send("absent");
  service->send("battery");
  ASSERT_TRUE(spinUntil([&] { return watch.power() == ComputerPower::Battery; }));
  EXPECT_EQ(seen(changes), (std::vector{ComputerPower::Ac, ComputerPower::Battery}));
}

TEST(SleepWatchDBusTest, TellsEachWakeFromLogindOnly) {
  SleepWatch watch;
  QSignalSpy resumed(&watch, &SleepWatch::resumed);
  // logind may start after the console; once the watch has learnt who it is, its wakes count.
  StandIn logind({QStringLiteral("logind")});
  ASSERT_TRUE(spinUntil([&] {
    logind.send("resume");
    return spinUntil([&] { return !resumed.isEmpty(); }, 200ms);
  }));
  const qsizetype before = resumed.count();
  StandIn impostor({QStringLiteral("logind"), QStringLiteral("--unnamed")});
  impostor.send("resume");
  logind.send("sleep");
  logind.send("resume");
  ASSERT_TRUE(spinUntil([&] { return resumed.count() > before; }));
  logind.send("sleep");
  logind.send("resume");
  ASSERT_TRUE(spinUntil([&] { return resumed.count() > before + 1; }));
  spinFor(300ms);
  EXPECT_EQ(resumed.count(), before + 2);
}

}  // namespace
}  // namespace aerolux
