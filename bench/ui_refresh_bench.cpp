// Cost of one page refresh of the main window body (MainView::render), offscreen, in the steady
// state: the view has rendered the state once and then sees one more telemetry sample, one more
// send log line, or nothing new. A small state (a few samples, no log) and a full one (3000
// samples, 100,000 log lines) should cost about the same: the views update only what changed.
// A sample is rendered as the page does it, as a refresh of the live data only.
//
// The "AndPaint" variants also run the event loop until what render() marked dirty is painted,
// layout included. While the live chart animates, a new sample's values and points reach the
// screen in the chart's next animation frame (at most 33 ms later): that one frame is included.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "home_state.h"
#include "live_chart.h"
#include "live_panel.h"
#include "live_series.h"
#include "main_view.h"
#include "theme.h"

namespace aerolux {
namespace {

DeviceHandle fakeFan() {
  DeviceInfo info;
  info.path = QByteArrayLiteral("/dev/hidraw-bench");
  info.vendor_id = 0x0716;
  info.product_string = QStringLiteral("Ventaro");
  return DeviceHandle(std::move(info), nullptr);
}

TelemetrySample sample(int i) {
  return {QString::number(1 + i % 4), QString::number(40 + i % 30),
          QString::number(5.0 + 0.01 * (i % 7), 'f', 2),
          QString::number(3.9 + 0.01 * (i % 11), 'f', 2),
          QString::number(0.6 + 0.01 * (i % 13), 'f', 2)};
}

QString logLine(int i) {
  return QStringLiteral("2024-03-05 09:07:%1.004017: Sending...OK.Command<GSET2=60,>")
      .arg(i % 60, 2, 10, QLatin1Char('0'));
}

enum class Size { Small, Full };

HomeState makeState(Size size) {
  HomeState state;
  state.device = fakeFan();
  state.deviceSn = QStringLiteral("A1B2C3");
  state.notifyOn = true;
  state.selectedGear = 1;
  const int samples = size == Size::Full ? TelemetryHistory::kCapacity : 30;
  const int lines = size == Size::Full ? 100000 : 0;
  for (int i = 0; i < samples; ++i) state.samples.append(sample(i));
  state.sendLog.reserve(lines);
  for (int i = 0; i < lines; ++i) state.sendLog.append(logLine(i));
  return state;
}

struct Window {
  explicit Window(Size size) : state(makeState(size)) {
    view.resize(1366, 768);
    view.show();
    (void)QTest::qWaitForWindowExposed(&view);
    view.render(state);
    settle();
  }
  // Lets the first layout, paint and any running animation finish.
  void settle() {
    for (int i = 0; i < 40; ++i) {
      QCoreApplication::processEvents();
      QTest::qWait(10);
    }
  }

  HomeState state;
  MainView view;
};

Size sizeOf(const benchmark::State& s) { return s.range(0) == 0 ? Size::Small : Size::Full; }
void label(benchmark::State& s) {
  s.SetLabel(s.range(0) == 0 ? "30 samples, empty log" : "3000 samples, 100000 log lines");
}

void BM_RenderUnchanged(benchmark::State& s) {
  Window w(sizeOf(s));
  for (auto _ : s) w.view.render(w.state);
  label(s);
}

void appendSample(HomeState& state, int& next, Size size) {
  // The small state stays small: its history starts over after 30 samples.
  if (size == Size::Small && state.samples.size() >= 30) state.samples.clear();
  state.samples.append(sample(next++));
}

void BM_RenderSampleAppended(benchmark::State& s) {
  Window w(sizeOf(s));
  int next = 0;
  for (auto _ : s) {
    appendSample(w.state, next, sizeOf(s));
    w.view.render(w.state, RefreshScope::LiveData);
  }
  label(s);
}

class PaintCounter : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

void BM_RenderSampleAppendedAndPaint(benchmark::State& s) {
  Window w(sizeOf(s));
  LiveChart* chart = w.view.livePanel()->chart();
  PaintCounter chartPaints;
  chart->installEventFilter(&chartPaints);
  int next = 0;
  for (auto _ : s) {
    appendSample(w.state, next, sizeOf(s));
    w.view.render(w.state, RefreshScope::LiveData);
    const int before = chartPaints.paints;
    QCoreApplication::processEvents();
    // The frame that shows the sample, if it is still to come (CPU time, so the wait is free).
    while (chart->frameDue() && chartPaints.paints == before) {
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
  }
  label(s);
}

// The full state's chart lines as the chart builds them: per series, its polylines reduced to the
// chart's device-pixel columns, and the frame (plot plus the line's reach) they are drawn into.
struct FullChartLines {
  explicit FullChartLines(Window& w) {
    LiveChart* chart = w.view.livePanel()->chart();
    ratio = chart->devicePixelRatioF();
    const QRectF plot(LiveChart::kLeftAxisWidth, LiveChart::kTopMargin,
                      chart->width() - LiveChart::kLeftAxisWidth - LiveChart::kRightAxisWidth,
                      chart->height() - LiveChart::kTopMargin - LiveChart::kBottomAxisHeight);
    live::SeriesSet set;
    live::deriveSeries(w.state.samples, set);
    const live::PlotMapping mapping{plot, live::xRange(set.pointCount())};
    std::vector<QPointF> scratch;
    for (int i = 0; i < live::kSeriesCount; ++i) {
      live::buildPolylines(set.series[size_t(i)], mapping, ratio, scratch, polylines[size_t(i)]);
    }
    area = plot.adjusted(-1, -1, 1, 1).toAlignedRect();
    frame = QImage((QSizeF(area.size()) * ratio).toSize(), QImage::Format_RGB32);
    frame.fill(Qt::white);
  }

  double ratio = 1;
  std::array<std::vector<QPolygonF>, live::kSeriesCount> polylines;
  QRect area;  // widget coordinates
  QImage frame;
};

// What the full state's paint cannot do without: its chart's three 1000-point series stroked as
// the chart strokes them (same polylines, width, clip and size), and nothing else. The full state's
// refresh with paints costs at least the small state's plus this, which bounds the ratio of the
// two from below.
void BM_FullChartLinesAlone(benchmark::State& s) {
  Window w(Size::Full);
  FullChartLines lines(w);
  qsizetype segments = 0;
  for (const auto& series : lines.polylines) {
    for (const QPolygonF& p : series) segments += std::max<qsizetype>(1, p.size() - 1);
  }
  const QPoint origin(int(std::lround(lines.area.x() * lines.ratio)),
                      int(std::lround(lines.area.y() * lines.ratio)));
  for (auto _ : s) {
    for (int i = 0; i < live::kSeriesCount; ++i) {
      live::drawPolylines(lines.frame, lines.ratio, origin, lines.polylines[size_t(i)],
                          live::kSeriesStyles[size_t(i)].color, 2.0, lines.frame.rect());
    }
  }
  benchmark::DoNotOptimize(lines.frame.constBits());
  s.counters["segments"] = double(segments);
  s.SetLabel("3000 samples");
}

// The same lines stroked by QPainter (antialiased, 2 wide, square caps, each segment on its own as
// drawLines does), for comparison with the chart's own stroking above.
void BM_FullChartLinesQPainter(benchmark::State& s) {
  Window w(Size::Full);
  FullChartLines lines(w);
  std::array<std::vector<QLineF>, live::kSeriesCount> segments;
  for (int i = 0; i < live::kSeriesCount; ++i) {
    for (const QPolygonF& p : lines.polylines[size_t(i)]) {
      for (qsizetype k = 1; k < p.size(); ++k) segments[size_t(i)].emplace_back(p[k - 1], p[k]);
    }
  }
  for (auto _ : s) {
    QPainter painter(&lines.frame);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(lines.ratio, lines.ratio);
    painter.translate(-lines.area.topLeft());
    for (int i = 0; i < live::kSeriesCount; ++i) {
      painter.setPen(
          QPen(QColor(live::kSeriesStyles[size_t(i)].color), 2.0, Qt::SolidLine, Qt::SquareCap));
      painter.drawLines(segments[size_t(i)].data(), int(segments[size_t(i)].size()));
    }
  }
  benchmark::DoNotOptimize(lines.frame.constBits());
  s.SetLabel("3000 samples");
}

// One command: its "Sending..." line, then its OK mark, each followed by a refresh.
void BM_RenderCommandLogged(benchmark::State& s) {
  Window w(sizeOf(s));
  int next = 0;
  for (auto _ : s) {
    w.state.sendLog.prepend(logLine(next++).left(39));
    w.view.render(w.state);
    w.state.sendLog.first() += QStringLiteral("OK.Command<GSET2=60,>");
    w.view.render(w.state);
  }
  s.counters["refreshes"] = benchmark::Counter(2.0 * double(s.iterations()));
  label(s);
}

BENCHMARK(BM_RenderUnchanged)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RenderSampleAppended)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RenderSampleAppendedAndPaint)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RenderCommandLogged)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullChartLinesAlone)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullChartLinesQPainter)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace aerolux

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  aerolux::theme::installTheme(app);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
