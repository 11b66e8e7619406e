#pragma once

// A host for the chart as the Curve page uses it: it keeps the curve, hands every reported list
// back through setConfig and counts what it was told.

#include <QApplication>
#include <QMouseEvent>
#include <QPointF>
#include <memory>

#include "model/coordinate_type.h"
#include "run_task.h"
#include "slidable_line_chart.h"

namespace aerolux::test {

using Options = CoordinatesOptions<CoordinateType>;
using Chart = SlidableLineChart<CoordinateType>;
using ChartConfig = SlidableLineChartConfig<CoordinateType>;

inline QStringList tenLabels() {
  QStringList labels;
  for (int i = 0; i < 10; ++i) labels << QStringLiteral("%1:00").arg(i * 6, 2, 10, QChar(u'0'));
  return labels;
}

// This system's parameters, around the given values.
inline ChartConfig systemConfig(QList<double> values = QList<double>(10, 40.0)) {
  ChartConfig c;
  c.slidableCoordinateType = CoordinateType::defaultType;
  c.coordinatesOptionsList = {Options(CoordinateType::defaultType, std::move(values))};
  c.xAxis = tenLabels();
  c.min = 20;
  c.max = 100;
  c.divisions = 10;
  c.slidePrecision = 5.0;
  c.axisOverhang = QPointF(6.0, 6.0);
  c.drawGridLineType = DrawGridLineType::onlyXAxis;
  c.initializationAnimationDuration = std::chrono::milliseconds(1200);
  return c;
}

struct ChartHost {
  // Area W0 x H0 (no margins unless given): plot W = W0 - 36, H = H0 - 36.
  explicit ChartHost(QSize area = QSize(500, 400), QMargins margins = QMargins(),
                     ChartConfig base = systemConfig(), bool passBack = true)
      : config(std::move(base)), passBack(passBack) {
    chart = std::make_unique<Chart>(withCallbacks(config));
    chart->setContentsMargins(margins);
    chart->resize(area.grownBy(margins));
    chart->ensureLayout();
  }

  ChartConfig withCallbacks(ChartConfig c) {
    c.onChange = [this](const QList<Options>& list) {
      ++changes;
      reports.append(list);
      if (passBack) {
        config.coordinatesOptionsList = list;
        chart->setConfig(withCallbacks(config));
      }
    };
    c.onChangeStart = [this](const QList<Options>&) { ++starts; };
    c.onChangeEnd = [this](const QList<Options>&) { ++ends; };
    return c;
  }

  void setValues(QList<double> values) {
    config.coordinatesOptionsList = {Options(CoordinateType::defaultType, std::move(values))};
    chart->setConfig(withCallbacks(config));
  }

  QList<double> values() const { return config.coordinatesOptionsList.first().values(); }
  double lastReported(int index) const { return reports.last().first().values()[index]; }

  // Widget position of point i's centre, laid out from the host's latest curve.
  QPointF pointCentre(int i) {
    chart->ensureLayout();
    return chart->pointRect(i).center();
  }

  void send(QEvent::Type type, QPointF position, Qt::MouseButton button = Qt::LeftButton) {
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent event(type, position, chart->mapToGlobal(position),
                      type == QEvent::MouseMove ? Qt::NoButton : button, held, Qt::NoModifier);
    QApplication::sendEvent(chart.get(), &event);
  }
  void press(QPointF p) { send(QEvent::MouseButtonPress, p); }
  void move(QPointF p) { send(QEvent::MouseMove, p); }
  void release(QPointF p) { send(QEvent::MouseButtonRelease, p); }

  // Press at `from`, pass the drag distance straight down, then move to `to`.
  void drag(QPointF from, QPointF to) {
    press(from);
    move(from + QPointF(0, QApplication::startDragDistance() + 1));
    move(to);
    release(to);
  }

  ChartConfig config;
  bool passBack;
  std::unique_ptr<Chart> chart;
  QList<QList<Options>> reports;
  int changes = 0;
  int starts = 0;
  int ends = 0;
};

}  // namespace aerolux::test
