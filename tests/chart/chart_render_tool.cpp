// Renders the curve chart as the Curve page shows it to PNG files, for looking at: at rest and
// in the middle of its reveal. Usage: chart_render [output directory]

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QPalette>
#include <QVBoxLayout>
#include <cstdio>

#include "model/coordinate_type.h"
#include "slidable_line_chart.h"

using namespace aerolux;

namespace {

using Chart = SlidableLineChart<CoordinateType>;

// Shows one chart in a page of its own, puts both animations at a fixed value and grabs the page
// as an image. No progress means at rest, which is 1.0. The page lives on the stack and takes its
// layout and theme with it on return.
QImage renderChart(const QList<double>& values, std::optional<double> progress, bool focused) {
  QWidget page;
  page.setAutoFillBackground(true);
  QPalette palette = page.palette();
  palette.setColor(QPalette::Window, Qt::white);
  page.setPalette(palette);
  auto* layout = new QVBoxLayout(&page);
  layout->setContentsMargins(0, 0, 0, 0);

  SlidableLineChartConfig<CoordinateType> config;
  config.slidableCoordinateType = CoordinateType::defaultType;
  config.coordinatesOptionsList = {
      CoordinatesOptions<CoordinateType>(CoordinateType::defaultType, values)};
  // Ten columns of 360 seconds: the labels run from 00:00 to 54:00, as for a cycle of one hour.
  for (int i = 0; i < 10; ++i) {
    const int s = 360 * i;
    config.xAxis
        << QStringLiteral("%1:%2").arg(s / 60, 2, 10, QChar(u'0')).arg(s % 60, 2, 10, QChar(u'0'));
  }
  config.min = 20;
  config.max = 100;
  config.divisions = 10;
  config.slidePrecision = 5.0;
  config.axisOverhang = QPointF(6, 6);
  config.drawGridLineType = DrawGridLineType::onlyXAxis;

  const QColor primary(0x67, 0x50, 0xA4);
  QColor fill = primary;
  fill.setAlphaF(0.5f);
  auto* chart = new Chart(config);
  // The margins leave 500 x 400 of the 530 x 480 widget for the chart itself.
  chart->setContentsMargins(30, 40, 0, 40);
  chart->setFixedSize(530, 480);
  auto* theme = new SlidableLineChartTheme<CoordinateType>(
      SlidableLineChartThemeData<CoordinateType>(
          {CoordinatesStyle<CoordinateType>(CoordinateType::defaultType, primary, std::nullopt,
                                            primary, fill)},
          0.5),
      chart);
  layout->addWidget(theme);
  page.resize(530, 480);
  page.show();
  // The first layout starts the reveal, so it has to come before the progress is set, or that
  // start would follow the chosen value.
  chart->ensureLayout();
  for (AnimationController* c :
       {chart->slidableAnimationController(), chart->auxiliaryAnimationController()}) {
    c->setValue(progress.value_or(1.0));
  }
  if (focused) {
    page.activateWindow();
    // The offscreen platform activates the window only once the loop has run.
    for (int i = 0; i < 20 && !page.isActiveWindow(); ++i) {
      // Stops after 20 rounds, so a platform that keeps the window inactive cannot hang the tool.
      QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
    chart->setFocus(Qt::TabFocusReason);
    // The ring shows once the keyboard is in use; activation alone gives focus without it.
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(chart, &right);
    // Comes after the key press, so the ring sits on the fifth point whatever the key did to the
    // focus.
    chart->setFocusedPoint(4);
    // A missing focus is reported, but the picture is still made, without failing the run.
    if (!chart->hasFocus()) std::fprintf(stderr, "the chart did not get the focus\n");
  }
  return page.grab().toImage();
}

}  // namespace

int main(int argc, char** argv) {
  // Must precede the QApplication, which picks its platform when constructed. A platform set by
  // the user is kept.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath());
  const QList<double> flat(10, 40.0);
  const QList<double> shaped{40, 55, 70, 85, 100, 80, 60, 45, 30, 20};
  const struct {
    const char* name;
    QList<double> values;
    std::optional<double> progress;
    bool focused;
  } shots[] = {
      {"chart-rest.png", flat, std::nullopt, false},
      {"chart-shaped.png", shaped, std::nullopt, true},
      {"chart-reveal-055.png", shaped, 0.55, false},
  };
  for (const auto& shot : shots) {
    const QString path = out.filePath(QString::fromLatin1(shot.name));
    // The file suffix selects the PNG format. The first picture that cannot be written ends the
    // run with status 1; the paths printed before it name finished files.
    if (!renderChart(shot.values, shot.progress, shot.focused).save(path)) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
      return 1;
    }
    std::printf("%s\n", qPrintable(path));
  }
  return 0;
}
