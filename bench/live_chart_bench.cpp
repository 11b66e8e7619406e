// Cost of the live chart per telemetry sample once the history is full: every new sample shifts
// all groups of three, so all 1000 points of each series are derived again and redrawn.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <random>

#include "live_chart.h"
#include "live_series.h"
#include "telemetry_history.h"

namespace {

const QStringList kNames{"Vpwr", "Vbat", "Ibat"};

// Telemetry as a fan sends it (kind 0): a steady supply, a slowly falling battery and a noisy
// current. Kind 1 is a worst case for drawing: all three series swing across several pixels in
// every pixel column, so no column or stretch can be merged.
void appendSample(aerolux::TelemetryHistory& history, int i, int kind) {
  static std::mt19937 random(3);
  std::uniform_real_distribution<double> noise(-1, 1);
  double vbus, vbat, ibat;
  if (kind == 0) {
    vbus = 5.02 + 0.02 * noise(random);
    vbat = 4.1 - 0.2 * (i % 6000) / 6000.0 + 0.01 * noise(random);
    ibat = 0.5 + 0.04 * noise(random);
  } else {
    vbus = 5.0 + 0.3 * std::sin(i / 20.0) + 0.1 * noise(random);
    vbat = 4.0 + 0.2 * std::cos(i / 15.0) + 0.1 * noise(random);
    ibat = 0.7 + 0.3 * std::sin(i / 9.0) + 0.05 * noise(random);
  }
  history.append({"2", "45", QString::number(vbus, 'f', 2), QString::number(vbat, 'f', 2),
                  QString::number(ibat, 'f', 2)});
}

aerolux::TelemetryHistory fullHistory(int kind) {
  aerolux::TelemetryHistory history;
  for (int i = 0; i < aerolux::TelemetryHistory::kCapacity; ++i) appendSample(history, i, kind);
  return history;
}

void BM_DeriveSeries(benchmark::State& state) {
  aerolux::TelemetryHistory history = fullHistory(int(state.range(0)));
  aerolux::live::SeriesSet set;
  for (auto _ : state) {
    aerolux::live::deriveSeries(history, set);
    benchmark::DoNotOptimize(set.series[0].data());
  }
  state.SetItemsProcessed(state.iterations() * 3000);
}
BENCHMARK(BM_DeriveSeries)->ArgName("worst")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A new sample arrives, the chart takes it and paints a 400x330 frame with 1000 points a series.
void BM_SetDataAndPaint(benchmark::State& state) {
  aerolux::TelemetryHistory history = fullHistory(int(state.range(0)));
  aerolux::LiveChart chart;
  chart.resize(400, 330);
  QImage image(400, 330, QImage::Format_ARGB32_Premultiplied);
  int i = history.size();
  for (auto _ : state) {
    appendSample(history, i++, int(state.range(0)));
    chart.setData(history, kNames);
    image.fill(Qt::white);
    chart.render(&image);
  }
  benchmark::DoNotOptimize(image.constBits());
}
BENCHMARK(BM_SetDataAndPaint)->ArgName("worst")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The same frame halfway through an animation (the chart is shown, so changes animate; without an
// event loop the animation stays at its first frame and every paint interpolates).
void BM_SetDataAndPaintAnimating(benchmark::State& state) {
  aerolux::TelemetryHistory history = fullHistory(int(state.range(0)));
  aerolux::LiveChart chart;
  chart.resize(400, 330);
  chart.show();
  QImage image(400, 330, QImage::Format_ARGB32_Premultiplied);
  int i = history.size();
  for (auto _ : state) {
    appendSample(history, i++, int(state.range(0)));
    chart.setData(history, kNames);
    image.fill(Qt::white);
    chart.render(&image);
  }
  state.counters["animating"] = chart.isAnimating() ? 1 : 0;
  benchmark::DoNotOptimize(image.constBits());
}
BENCHMARK(BM_SetDataAndPaintAnimating)
    ->ArgName("worst")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond);

// A repaint with nothing new (hover, expose): cached axes plus the three lines.
void BM_PaintOnly(benchmark::State& state) {
  aerolux::TelemetryHistory history = fullHistory(int(state.range(0)));
  aerolux::LiveChart chart;
  chart.resize(400, 330);
  chart.setData(history, kNames);
  QImage image(400, 330, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    image.fill(Qt::white);
    chart.render(&image);
  }
  benchmark::DoNotOptimize(image.constBits());
}
BENCHMARK(BM_PaintOnly)->ArgName("worst")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The fixed part of a paint: widget rendering, the cached axes image, no lines.
void BM_PaintEmpty(benchmark::State& state) {
  aerolux::TelemetryHistory history;
  aerolux::LiveChart chart;
  chart.resize(400, 330);
  chart.setData(history, kNames);
  QImage image(400, 330, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    image.fill(Qt::white);
    chart.render(&image);
  }
  benchmark::DoNotOptimize(image.constBits());
}
BENCHMARK(BM_PaintEmpty)->Unit(benchmark::kMicrosecond);

// What every page refresh costs the chart when no sample arrived.
void BM_SetDataUnchanged(benchmark::State& state) {
  aerolux::TelemetryHistory history = fullHistory(int(state.range(0)));
  aerolux::LiveChart chart;
  chart.setData(history, kNames);
  const QStringList names = kNames;
  for (auto _ : state) {
    chart.setData(history, names);
  }
  if (chart.derivationCount() != 1) state.SkipWithError("unchanged history was derived again");
}
BENCHMARK(BM_SetDataUnchanged)->Arg(0);

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
