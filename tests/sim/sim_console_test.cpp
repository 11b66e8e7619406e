// End to end: the console's own device layer, loaded the production way, against the simulator.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QStringList>
#include <algorithm>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "access_help.h"
#include "device_handle.h"
#include "discovery.h"
#include "hid_access.h"
#include "run_task.h"
#include "sim_library.h"
#include "telemetry_feed.h"
#include "unhandled_error.h"

namespace aerolux::test {
namespace {

TEST(SimConsoleTest, TelemetryAndAGearCommandThroughTheConsoleDeviceLayer) {
  SimLibrary& sim = SimLibrary::get();
  ASSERT_EQ(sim.reset(""), 0) << sim.lastError();
  HidAccess::registerWith(QString::fromStdString(sim.path));

  const QList<DeviceHandle> devices = runTask(listDevices());
  ASSERT_EQ(devices.size(), 3);
  const auto fanAt = std::find_if(devices.begin(), devices.end(), [](const DeviceHandle& d) {
    return d.productString() == QStringLiteral("Ventaro");
  });
  ASSERT_NE(fanAt, devices.end());
  DeviceHandle fan = *fanAt;
  EXPECT_EQ(fan.info().serial_number, QStringLiteral("VT2A01"));
  EXPECT_EQ(fan.info().vendor_id, 0x0716);

  runTask(fan.open());
  std::vector<TelemetrySample> samples;
  auto feed = TelemetryFeed::start(fan, [&](const TelemetryFrame& frame) {
    if (!frame.sample) return;
    TelemetrySample s = *frame.sample;
    samples.push_back(std::move(s));
  });
  ASSERT_TRUE(spinUntil([&] { return samples.size() >= 3; }));
  EXPECT_EQ(samples.back().gear, QStringLiteral("0"));
  bool ok = false;
  EXPECT_NEAR(samples.back().vbus.toDouble(&ok), 5.0, 0.1);
  EXPECT_TRUE(ok);

  runTask(fan.writeReport(QByteArrayLiteral("GEAR=2,")));
  const size_t afterWrite = samples.size();
  ASSERT_TRUE(spinUntil([&] {
    return std::any_of(samples.begin() + ptrdiff_t(afterWrite), samples.end(),
                       [](const TelemetrySample& s) { return s.gear == QStringLiteral("2"); });
  }));
  EXPECT_EQ(sim.logLines("write", "text=\"GEAR=2,\" hex=00474541523d322c").size(), 1u)
      << sim.logText();

  feed->cancel();
  runTask(fan.close());
  feed.reset();
  EXPECT_EQ(sim.openHandles(), 0);
  EXPECT_EQ(sim.maxOpenHandles(), 1);
  EXPECT_EQ(sim.misuseCount(), 0) << sim.logText();
  EXPECT_EQ(sim.outstandingEnumerations(), 0);
  EXPECT_FALSE(sim.logLines("exit", "result=0").empty()) << "the last close shuts hidapi down";
  HidAccess::install(nullptr);
}

// The meters' query and answer frames, the type-A choice and the fan's serial, as the device dialog
// sees them.
TEST(SimConsoleTest, DiscoveryIdentifiesTheDefaultBus) {
  SimLibrary& sim = SimLibrary::get();
  ASSERT_EQ(sim.reset(""), 0) << sim.lastError();
  HidAccess::registerWith(QString::fromStdString(sim.path));
  {
    Discovery discovery;
    ASSERT_TRUE(spinUntil([&] { return discovery.entries().size() == 3; }));
    std::map<QString, std::optional<QString>> found;
    for (const DeviceEntry& entry : discovery.entries()) found[entry.sn] = entry.fw;
    const std::map<QString, std::optional<QString>> expected = {
        {QStringLiteral("VT2A01"), std::nullopt},
        {QStringLiteral("250101"), QStringLiteral("1.2")},
        {QStringLiteral("250102"), QStringLiteral("0.5")}};
    EXPECT_EQ(found, expected);
    std::map<std::string, int> queries;  // by the frame name at the end of each query line
    for (const auto& line : sim.logLines("query")) queries[line.substr(line.rfind('=') + 1)]++;
    EXPECT_EQ(queries,
              (std::map<std::string, int>{{"fwReport", 2}, {"snReport", 1}, {"snReportTypeA", 1}}));
  }
  spinFor(std::chrono::milliseconds(50));
  EXPECT_EQ(sim.openHandles(), 0);
  EXPECT_EQ(sim.misuseCount(), 0) << sim.logText();
  HidAccess::install(nullptr);
}

// Windows' hidapi opens a fan that another program holds without rights; its first read is
// refused. The dialog's discovery lists it as held elsewhere instead of waiting for a serial.
TEST(SimConsoleTest, AFanThatWindowsOpensWithoutRightsIsListedAsHeldByAnotherProgram) {
  SimLibrary& sim = SimLibrary::get();
  QStringList unhandled;
  setUnhandledErrorHandler([&](const QString& message) { unhandled << message; });
  ASSERT_EQ(sim.reset("fan denied; stack=windows"), 0) << sim.lastError();
  HidAccess::registerWith(QString::fromStdString(sim.path));
  {
    Discovery discovery(nullptr, Discovery::Scanning::OnRequest);
    runTask(discovery.scanNow());
    ASSERT_TRUE(spinUntil([&] { return !discovery.unopened().isEmpty(); }));
    const OpenFailure& failure = discovery.unopened()[0].failure;
    EXPECT_EQ(failure.kind, OpenFailureKind::HeldByAnotherProgram);
    EXPECT_EQ(failure.reason, heldElsewhereReason());
    EXPECT_TRUE(failure.message.startsWith("Failed to receive input report. Error: Windows denies"))
        << failure.message.toStdString();
    EXPECT_EQ(unhandled, QStringList{failure.message});
    runTask(discovery.untilSettled());
    EXPECT_TRUE(discovery.entries().isEmpty());
    EXPECT_EQ(sim.openHandles(), 0) << "the attempt gave its handle back";
  }
  HidAccess::install(nullptr);
  setUnhandledErrorHandler({});
  sim.reset("");
}

// A fan that sends ten times faster than the feed parses, on the kernel's hidraw queue (which
// keeps a slow reader's oldest reports): the sample shown must stay the newest one sent, not fall
// seconds behind. The libusb back end and Windows (which drop the oldest) give the same.
TEST(SimConsoleTest, FastFanFeedShowsCurrentFramesOnEveryStack) {
  SimLibrary& sim = SimLibrary::get();
  for (const char* config : {"fan rate=200 stamp", "fan rate=200 stamp; stack=libusb",
                             "fan rate=200 stamp; stack=windows"}) {
    ASSERT_EQ(sim.reset(config), 0) << sim.lastError();
    HidAccess::registerWith(QString::fromStdString(sim.path));
    const QList<DeviceHandle> devices = runTask(listDevices());
    ASSERT_EQ(devices.size(), 1);
    DeviceHandle fan = devices.first();
    runTask(fan.open());
    std::vector<int64_t> agesMs;
    int samples = 0;
    auto feed = TelemetryFeed::start(fan, [&](const TelemetryFrame& frame) {
      samples += frame.sample ? 1 : 0;
      const QByteArray text(reinterpret_cast<const char*>(frame.bytes.data()),
                            qsizetype(frame.bytes.size()));
      const qsizetype at = text.indexOf(",T=");
      ASSERT_GE(at, 0) << text.constData();
      const int64_t sentMs = text.mid(at + 3, 6).toLongLong();
      agesMs.push_back((sim.nowUs() / 1000 - sentMs + 1000000) % 1000000);
    });
    // Long enough for a reader that takes one report per pause to be over a second behind.
    spinFor(std::chrono::milliseconds(2500));
    feed->cancel();
    runTask(fan.close());
    feed.reset();
    ASSERT_GE(samples, 20) << config;
    const std::vector<int64_t> late(agesMs.end() - 10, agesMs.end());
    // Generous: the pacing allows a frame period plus the loop's delays, not seconds.
    EXPECT_LT(*std::max_element(late.begin(), late.end()), 500) << config;
    HidAccess::install(nullptr);
  }
}

}  // namespace
}  // namespace aerolux::test
