// Cost of the curve chart per drag step: the mouse move, the report to the host, the host
// handing the list back (setConfig), the layout and the repaint into the window's backing store.
// The axes, labels and grid come from the chart's cached pixmap, so a step repaints the curve
// only; BM_FullPaint shows what a paint without that cache costs.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include "model/coordinate_type.h"
#include "slidable_line_chart.h"

namespace {

using namespace aerolux;
using Chart = SlidableLineChart<CoordinateType>;
using Config = SlidableLineChartConfig<CoordinateType>;

// The Curve page's chart: 500 wide plus a 30-pixel left margin, 400 high plus 40 above and below,
// ten points, the system's theme; the host passes every reported list straight back.
struct Page {
  Page() {
    config.slidableCoordinateType = CoordinateType::defaultType;
    config.coordinatesOptionsList = {
        CoordinatesOptions<CoordinateType>(CoordinateType::defaultType, QList<double>(10, 40.0))};
    for (int i = 0; i < 10; ++i)
      config.xAxis << QStringLiteral("%1:00").arg(i * 6, 2, 10, QChar(u'0'));
    config.min = 20;
    config.max = 100;
    config.divisions = 10;
    config.slidePrecision = 5.0;
    config.drawGridLineType = DrawGridLineType::onlyXAxis;
    config.onChange = [this](const QList<CoordinatesOptions<CoordinateType>>& list) {
      ++changes;
      config.coordinatesOptionsList = list;
      chart->setConfig(config);
    };
    QColor fill(0x67, 0x50, 0xA4);
    fill.setAlphaF(0.5f);
    chart = new Chart(config);
    chart->setContentsMargins(30, 40, 0, 40);
    chart->setFixedSize(530, 480);
    theme = std::make_unique<SlidableLineChartTheme<CoordinateType>>(
        SlidableLineChartThemeData<CoordinateType>(
            {CoordinatesStyle<CoordinateType>(CoordinateType::defaultType, QColor(0x67, 0x50, 0xA4),
                                              std::nullopt, QColor(0x67, 0x50, 0xA4), fill)},
            0.5),
        chart);
    theme->show();
    // Painting needs an exposed window; the offscreen platform exposes it from the loop.
    for (int i = 0; i < 100 && !(theme->windowHandle() && theme->windowHandle()->isExposed());
         ++i) {
      QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
    chart->ensureLayout();
    chart->slidableAnimationController()->setValue(1.0);
    chart->auxiliaryAnimationController()->setValue(1.0);
    chart->repaint();
  }

  void mouse(QEvent::Type type, QPointF at) {
    QMouseEvent event(
        type, at, chart->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(chart, &event);
  }

  // Presses point 3 and moves past the drag distance: the drag is recognised.
  QPointF startDrag() {
    const QPointF at = chart->pointRect(3).center();
    mouse(QEvent::MouseButtonPress, at);
    mouse(QEvent::MouseMove, at + QPointF(0, -20));
    return at;
  }

  Config config;
  int changes = 0;
  Chart* chart = nullptr;
  std::unique_ptr<SlidableLineChartTheme<CoordinateType>> theme;
};

// One drag step that changes the value (alternating between two heights 40 pixels apart).
void BM_DragStep(benchmark::State& state) {
  Page page;
  const QPointF at = page.startDrag();
  bool up = false;
  for (auto _ : state) {
    up = !up;
    page.mouse(QEvent::MouseMove, QPointF(at.x(), at.y() - (up ? 60 : 20)));
    page.chart->repaint();
  }
  page.mouse(QEvent::MouseButtonRelease, at);
  state.counters["paints"] = page.chart->paintCount();
  state.counters["reports"] = page.changes;
}
BENCHMARK(BM_DragStep)->Unit(benchmark::kMicrosecond);

// The same step without the repaint: event, report, setConfig and layout.
void BM_DragStepNoPaint(benchmark::State& state) {
  Page page;
  const QPointF at = page.startDrag();
  bool up = false;
  for (auto _ : state) {
    up = !up;
    page.mouse(QEvent::MouseMove, QPointF(at.x(), at.y() - (up ? 60 : 20)));
    page.chart->ensureLayout();
  }
  page.mouse(QEvent::MouseButtonRelease, at);
  state.counters["reports"] = page.changes;
}
BENCHMARK(BM_DragStepNoPaint)->Unit(benchmark::kMicrosecond);

// A host redraw that hands over an unchanged config: what the chart costs on every refresh of
// the page that is not about the chart.
void BM_UnchangedConfig(benchmark::State& state) {
  Page page;
  const int layouts = page.chart->layoutCount();
  for (auto _ : state) {
    page.chart->setConfig(page.config);
    page.chart->ensureLayout();
  }
  state.counters["layouts"] = page.chart->layoutCount() - layouts;
}
BENCHMARK(BM_UnchangedConfig)->Unit(benchmark::kMicrosecond);

// Everything the painter draws, into an image, with no cache: axes, labels, grid and curve.
void BM_FullPaint(benchmark::State& state) {
  Page page;
  QImage image(530, 480, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    image.fill(Qt::white);
    QPainter canvas(&image);
    canvas.translate(30, 40);
    page.chart->painter()->paint(canvas, QSizeF(500, 400));
  }
}
BENCHMARK(BM_FullPaint)->Unit(benchmark::kMicrosecond);

// A reveal frame: the curve cut at a fraction of its length, the growing point.
void BM_RevealFrame(benchmark::State& state) {
  Page page;
  double p = 0.0;
  for (auto _ : state) {
    p = p >= 0.99 ? 0.01 : p + 0.01;
    page.chart->slidableAnimationController()->setValue(p);
    page.chart->repaint();
  }
  state.counters["paints"] = page.chart->paintCount();
}
BENCHMARK(BM_RevealFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
