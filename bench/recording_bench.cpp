// Cost of the telemetry recording per sample, in-process: what the console adds to each frame it
// takes while a recording runs (the timestamp, the frame parsed for its row, the row formatted and
// written to the file). At 20 samples a second the target is 0.3 % of a core, 150 us a sample.
// BM_RecordAnHour records an hour of frames and reports how much the resident memory grew.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <array>
#include <cstdio>
#include <vector>

#include "telemetry_recorder.h"

namespace aerolux {
namespace {

std::vector<uint8_t> frameOf(const QByteArray& text) {
  std::vector<uint8_t> frame(kReportFrameSize, 0);
  std::copy_n(text.begin(), std::min<qsizetype>(text.size(), kReportFrameSize), frame.begin());
  return frame;
}

// A few frames as the fan sends them, values moving, so nothing is formatted from a cache.
std::vector<std::vector<uint8_t>> fanFrames() {
  std::vector<std::vector<uint8_t>> frames;
  for (int i = 0; i < 16; ++i) {
    frames.push_back(
        frameOf(QStringLiteral("SN=VT2A01,GEAR=%1,PWM=%2,VBUS=5.0%3,VBAT=3.%4,IBAT=0.%5,")
                    .arg(1 + i % 4)
                    .arg(40 + i)
                    .arg(i % 10)
                    .arg(70 + i)
                    .arg(60 + i % 7)
                    .toLatin1()));
  }
  return frames;
}

// A frame as the feed hands it on, read now.
TelemetryFrame parsed(const std::vector<uint8_t>& bytes) {
  return TelemetryFrame::parse(
      std::span<const uint8_t, kReportFrameSize>(bytes.data(), kReportFrameSize),
      QDateTime::currentDateTime());
}

long residentKb() {
  long pages = 0;
  long resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * 4;
}

void recordFrames(benchmark::State& state, const std::vector<std::vector<uint8_t>>& frames) {
  QTemporaryDir dir;
  TelemetryRecorder recorder;
  if (!recorder.start(dir.filePath(QStringLiteral("bench.csv")))) {
    state.SkipWithError("cannot create the recording");
    return;
  }
  size_t i = 0;
  for (auto _ : state) {
    // The frame's parse counts too: without the recording nothing else would need it so soon.
    const auto& bytes = frames[i++ % frames.size()];
    const auto frame = parsed(bytes);
    if (!recorder.record(frame)) {
      state.SkipWithError("write failed");
      break;
    }
  }
  recorder.stop();
  state.counters["core_percent_at_20_per_s"] =
      benchmark::Counter(1.0 / (20.0 * 100.0), benchmark::Counter::kIsIterationInvariantRate |
                                                   benchmark::Counter::kInvert);
}

void BM_RecordFrame(benchmark::State& state) { recordFrames(state, fanFrames()); }
BENCHMARK(BM_RecordFrame)->Unit(benchmark::kMicrosecond);

// A damaged frame: its value is not a number, so the row also carries the frame's text.
void BM_RecordDamagedFrame(benchmark::State& state) {
  recordFrames(state, {frameOf("SN=VT2A01,GEAR=2,PWM=50,VBUS=5.01,VBAT=3.74,IBAT=0.6\xff\xfe,")});
}
BENCHMARK(BM_RecordDamagedFrame)->Unit(benchmark::kMicrosecond);

void BM_RecordAnHour(benchmark::State& state) {
  const auto frames = fanFrames();
  for (auto _ : state) {
    QTemporaryDir dir;
    TelemetryRecorder recorder;
    recorder.start(dir.filePath(QStringLiteral("hour.csv")));
    // The first minute settles the allocator; growth is measured over the rest of the hour.
    for (int i = 0; i < 20 * 60; ++i) recorder.record(parsed(frames[0]));
    const long before = residentKb();
    for (int i = 0; i < 20 * 3600; ++i) {
      recorder.record(parsed(frames[size_t(i) % frames.size()]));
    }
    const long after = residentKb();
    recorder.stop();
    state.counters["rss_growth_kb"] = double(after - before);
    state.counters["rows"] = double(recorder.rowsWritten());
  }
}
BENCHMARK(BM_RecordAnHour)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace aerolux

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
