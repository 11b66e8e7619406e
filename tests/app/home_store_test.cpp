#include "home_store.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>

#include "fan_recovery.h"
#include "fan_search.h"
#include "run_task.h"
#include "telemetry_text.h"

namespace aerolux {
namespace {

// Each loop step's changes come out as one refresh whose scope covers all of them.
TEST(HomeStoreTest, ARefreshCoversEverythingThatChangedInItsStep) {
  const TelemetryFrame sample = test::frameOf("SN=VT2A01,G=1,P=30,V=5.00,B=4.10,I=0.50,");
  const auto bump = [](HomeState& s) { s.gearPwm += 1; };
  struct Case {
    const char* name;
    std::function<void(HomeStore&)> step;
    RefreshScope expected;
  };
  const Case cases[] = {
      {"samples only", [&](HomeStore& h) { h.appendFrame(sample), h.appendFrame(sample); },
       RefreshScope::LiveData},
      {"a sample, then a change", [&](HomeStore& h) { h.appendFrame(sample), h.setState(bump); },
       RefreshScope::Everything},
      {"a change, then a sample", [&](HomeStore& h) { h.setState(bump), h.appendFrame(sample); },
       RefreshScope::Everything},
      {"a plain refresh, then a sample",
       [&](HomeStore& h) { h.requestRefresh(), h.appendFrame(sample); }, RefreshScope::Everything},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HomeStore store;
    QSignalSpy spy(&store, &HomeStore::changed);
    c.step(store);
    EXPECT_EQ(spy.count(), 0);  // nothing until the loop runs
    QCoreApplication::processEvents();
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).value<RefreshScope>(), c.expected);
    EXPECT_EQ(store.state().samples.size(), c.expected == RefreshScope::LiveData ? 2 : 1);

    // A wide refresh leaves nothing behind: the next step's sample alone is live data again.
    store.appendFrame(sample);
    QCoreApplication::processEvents();
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(1).at(0).value<RefreshScope>(), RefreshScope::LiveData);
  }
}

// Values a second old are stale, never earlier; the next sample makes them fresh, and a new
// subscription starts with nothing stale. Only a chosen device with Current Data on shows it.
TEST(HomeStoreTest, ValuesTurnStaleASecondAfterTheNewestSample) {
  using namespace std::chrono_literals;
  const TelemetryFrame sample = test::frameOf("SN=VT2A01,G=1,P=30,V=5.00,B=4.10,I=0.50,");
  HomeStore store;
  store.setState([](HomeState& s) {
    DeviceInfo fan;
    fan.path = QByteArrayLiteral("/dev/hidraw-test");
    fan.product_string = QStringLiteral("Ventaro");
    s.device = DeviceHandle(std::move(fan), nullptr);
    s.notifyOn = true;
  });
  QCoreApplication::processEvents();
  ASSERT_FALSE(test::spinUntil([&] { return store.state().samplesStale; }, 1500ms))
      << "stale before any sample";

  // Started before the sample, so that the time it measures is never shorter than the store's.
  QElapsedTimer sinceSample;
  sinceSample.start();
  store.appendFrame(sample);
  QSignalSpy spy(&store, &HomeStore::changed);
  ASSERT_TRUE(test::spinUntil([&] { return store.state().samplesStale; }, 10s));
  EXPECT_GE(sinceSample.elapsed(), HomeState::kStaleAfterMs);
  EXPECT_TRUE(store.state().valuesStale());
  QCoreApplication::processEvents();
  ASSERT_FALSE(spy.isEmpty());
  EXPECT_EQ(spy.last().at(0).value<RefreshScope>(), RefreshScope::LiveData);

  store.setState([](HomeState& s) { s.notifyOn = false; });
  EXPECT_FALSE(store.state().valuesStale());
  store.setState([](HomeState& s) { s.notifyOn = true; });
  EXPECT_TRUE(store.state().valuesStale());

  store.appendFrame(sample);
  EXPECT_FALSE(store.state().samplesStale);
  ASSERT_TRUE(test::spinUntil([&] { return store.state().samplesStale; }, 10s));
  store.setState([](HomeState& s) { s.clear(); });
  EXPECT_FALSE(store.state().valuesStale());
}

// Hidden in the tray, a sample comes about once a second: that is no sign of a fan gone quiet.
// Values turn stale a second after the next sample was due at the slow pace, not before.
TEST(HomeStoreTest, TheSlowPaceOfAHiddenWindowDoesNotMakeValuesStale) {
  using namespace std::chrono_literals;
  const TelemetryFrame sample = test::frameOf("SN=VT2A01,G=1,P=30,V=5.00,B=4.10,I=0.50,");
  HomeStore store;
  store.pace().setWindowShown(false);
  QElapsedTimer sinceSample;
  sinceSample.start();
  store.appendFrame(sample);
  ASSERT_TRUE(test::spinUntil([&] { return store.state().samplesStale; }, 10s));
  EXPECT_GE(sinceSample.elapsed(),
            HomeState::kStaleAfterMs + (kHiddenFramePause - FramePacer::kPause).count());
}

// Only a fan that another program holds is awaited "as soon as it is free"; a refused read or any
// other failure of a stream waits for the fan to come back. A fan that did not open is there but
// refused: the status says why, as an error.
TEST(FanRecoveryTest, TheWaitSaysWhyTheFanWentAway) {
  enum class Source { Stream, Open };
  struct Case {
    Source source;
    OpenFailureKind kind;
    const char* message;
    const char* status;
    PageStatus::Kind shownAs;
  };
  const Case cases[] = {
      {Source::Stream, OpenFailureKind::HeldByAnotherProgram, "Held.",
       "Waiting for the fan VT2A01: Held. It is opened again as soon as it is free.",
       PageStatus::Kind::Error},
      {Source::Stream, OpenFailureKind::NoPermission, "Held.",
       "Waiting for the fan VT2A01: it is gone (unplugged?). It is opened again as soon as it is "
       "back.",
       PageStatus::Kind::Status},
      {Source::Stream, OpenFailureKind::Other, "Held.",
       "Waiting for the fan VT2A01: it is gone (unplugged?). It is opened again as soon as it is "
       "back.",
       PageStatus::Kind::Status},
      {Source::Open, OpenFailureKind::NoPermission, "No permission to open it.",
       "Waiting for the fan VT2A01: No permission to open it. It is opened by itself as soon as it "
       "can be.",
       PageStatus::Kind::Error},
      {Source::Open, OpenFailureKind::Other, "Failed to open hid device. Error: gone",
       "Waiting for the fan VT2A01: Failed to open hid device. Error: gone. It is opened by itself "
       "as soon as it can be.",
       PageStatus::Kind::Error},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    HomeStore store;
    FanRecovery recovery(&store);
    store.setState([](HomeState& s) {
      s.device = DeviceHandle(DeviceInfo{}, nullptr);
      s.deviceSn = QStringLiteral("VT2A01");
    });
    const OpenFailure failure{c.kind, QStringLiteral("Reason."), QString::fromUtf8(c.message)};
    if (c.source == Source::Stream) {
      emit store.telemetryFailed(failure);
    } else {
      emit store.openFailed(failure);
    }
    EXPECT_TRUE(store.state().waitingForFan);
    EXPECT_TRUE(recovery.search().isWaiting());
    ASSERT_TRUE(store.state().pageStatus.has_value());
    EXPECT_EQ(store.state().pageStatus->message, c.status);
    EXPECT_EQ(store.state().pageStatus->kind, c.shownAs);
  }
}

}  // namespace
}  // namespace aerolux
