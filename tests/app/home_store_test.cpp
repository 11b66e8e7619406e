#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

#include "home_store.h"

namespace aerolux {
namespace {

// Each loop step's changes come out as one refresh whose scope covers all of them.
TEST(HomeStoreTest, ARefreshCoversEverythingThatChangedInItsStep) {
  std::array<uint8_t, kReportFrameSize> bytes{};
  const QByteArray text = "SN=VT2A01,G=1,P=30,V=5.00,B=4.10,I=0.50,";
  std::copy(text.begin(), text.end(), bytes.begin());
  const TelemetryFrame sample = TelemetryFrame::parse(bytes, QDateTime::currentDateTime());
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

}  // namespace
}  // namespace aerolux
