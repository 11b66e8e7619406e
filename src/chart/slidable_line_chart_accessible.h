#pragma once

// Accessibility of the curve chart: the chart is a panel whose children are its points, each a
// slider named "Point 1", "Point 2", ... whose value is the point's value.

#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>

namespace aerolux {

class SlidableLineChartBase;

// Registers the factory that gives every chart its accessible interface. Safe to call often.
void installSlidableLineChartAccessibility();

class SlidableLineChartAccessible : public QAccessibleWidget {
 public:
  explicit SlidableLineChartAccessible(QWidget* chart);
  ~SlidableLineChartAccessible() override;

  int childCount() const override;
  QAccessibleInterface* child(int index) const override;
  int indexOfChild(const QAccessibleInterface* child) const override;
  QAccessibleInterface* childAt(int x, int y) const override;
  QAccessibleInterface* focusChild() const override;

 private:
  SlidableLineChartBase* chart() const;
  // Point interfaces live in Qt's accessibility cache; this keeps their ids to release them.
  mutable QHash<int, QAccessible::Id> _points;
};

}  // namespace aerolux
