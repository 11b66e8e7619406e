#pragma once

#include <QStringList>
#include <QWidget>

#include "home_state.h"
#include "slidable_line_chart.h"
#include "theme/slidable_line_chart_theme.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace aerolux {

// The ten x-axis labels of the curve chart for a cycle of `timeCycle` seconds: label i is the time
// (timeCycle / 10) * i as minutes:seconds, both at least two digits ("00:00", "06:00", ...).
QStringList curveTimeLabels(int timeCycle);

// Page 1 of the main window: the natural-wind curve editor with its cycle, steps per point, and
// the upload and reset buttons. The chart is made anew each time the page comes back on screen.
class CurvePage : public QWidget {
  Q_OBJECT

 public:
  explicit CurvePage(QWidget* parent = nullptr);

  void render(const HomeState& state);

  QLineEdit* timeCycleField() const { return timeCycle_; }
  QLineEdit* pointsPerGroupField() const { return pointsPerGroup_; }
  // The chart of this visit to the page.
  SlidableLineChart<CoordinateType>* chart() const { return chart_; }

 signals:
  void curveChanged(const CurveOptionsList& curve);
  void timeCycleEdited(const QString& text);
  void pointsPerGroupEdited(const QString& text);
  void setCurvePressed();
  void resetCurvePressed();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  SlidableLineChart<CoordinateType>::Config chartConfig(const HomeState& state);
  void makeChart();

  SlidableLineChartTheme<CoordinateType>* chartTheme_;
  SlidableLineChart<CoordinateType>* chart_;
  QLineEdit* timeCycle_;
  QLineEdit* pointsPerGroup_;
  QLabel* timeCycleHint_;
  QLabel* pointsPerGroupHint_;
  SlidableLineChart<CoordinateType>::Config config_;
  bool shownBefore_ = false;
  QPushButton* setCurve_;
  QPushButton* resetCurve_;
};

}  // namespace aerolux
