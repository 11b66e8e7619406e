/*
 * Qt asks the installed factory for an interface when a chart is queried, and the pane it returns
 * builds its sliders on demand, one per point index. Qt's accessibility cache holds each slider,
 * while the pane keeps only the id and hands out the same object again for that index. A slider
 * reads the chart directly, but its changes are queued, so a client that sets a value and reads it
 * back at once can still see the old one. The factory has to be installed before a chart is first
 * queried, or Qt falls back to its generic widget interface.
 */
#include "slidable_line_chart_accessible.h"

#include <QAccessibleActionInterface>
#include <QAccessibleValueInterface>
#include <QWindow>
#include <mutex>

#include "decimal_text.h"
#include "slidable_line_chart.h"

namespace aerolux {
namespace {

// One point of the draggable curve as a vertical slider. It holds no value of its own: every
// query reads the chart, and every action is posted to the event loop rather than run inside
// the accessibility call.
class ChartPointAccessible : public QAccessibleInterface,
                             public QAccessibleValueInterface,
                             public QAccessibleActionInterface {
 public:
  ChartPointAccessible(SlidableLineChartBase* chart, int index) : _chart(chart), _index(index) {}

  // An interface can outlive its point: index 6 turns invalid when the curve shrinks to 5 points
  // and valid again once it has 7. No lower bound is tested because child() never creates a
  // negative index.
  bool isValid() const override { return _chart && _index < _chart->pointCount(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override {
    return _chart && _chart->window() ? _chart->window()->windowHandle() : nullptr;
  }
  QAccessibleInterface* parent() const override {
    return _chart ? QAccessible::queryAccessibleInterface(_chart.data()) : nullptr;
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }

  QString text(QAccessible::Text t) const override {
    switch (t) {
      case QAccessible::Name:
        return QStringLiteral("Point %1").arg(_index + 1);
      case QAccessible::Value:
        return isValid() ? shortestDecimal(_chart->pointValue(_index)) : QString();
      default:
        return QString();
    }
  }
  void setText(QAccessible::Text, const QString&) override {}

  QRect rect() const override {
    if (!isValid()) return QRect();
    // toAlignedRect rounds outward to whole pixels, so a left edge of 10.4 with width 9.8 becomes
    // 10 with width 11. Only the corner needs mapping to the screen; the size carries over.
    const QRect local = _chart->pointRect(_index).toAlignedRect();
    return QRect(_chart->mapToGlobal(local.topLeft()), local.size());
  }
  QAccessible::Role role() const override { return QAccessible::Slider; }
  QAccessible::State state() const override {
    QAccessible::State s;
    if (!isValid()) {
      s.invalid = true;
      return s;
    }
    s.focusable = true;
    // Both tests are needed: the chart remembers a focused point even while another widget has the
    // keyboard.
    s.focused = _chart->hasFocus() && _chart->focusedPoint() == _index;
    s.invisible = !_chart->isVisible();
    s.disabled = !_chart->isEnabled();
    return s;
  }

  // The casts matter because the result is a void pointer: each base sits at its own address
  // inside the object, and a plain `this` would point at the wrong one.
  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
    if (type == QAccessible::ActionInterface) {
      return static_cast<QAccessibleActionInterface*>(this);
    }
    return nullptr;
  }

  QVariant currentValue() const override {
    return isValid() ? QVariant(_chart->pointValue(_index)) : QVariant();
  }
  // A value that does not convert to a number is dropped without reaching the chart.
  void setCurrentValue(const QVariant& value) override {
    bool ok = false;
    const double v = value.toDouble(&ok);
    if (!ok) return;
    post([v](SlidableLineChartBase* chart, int index) { chart->setPointValue(index, v); });
  }
  QVariant maximumValue() const override {
    return _chart ? QVariant(_chart->maximumValue()) : QVariant();
  }
  QVariant minimumValue() const override {
    return _chart ? QVariant(_chart->minimumValue()) : QVariant();
  }
  QVariant minimumStepSize() const override {
    return _chart ? QVariant(_chart->slidePrecision()) : QVariant();
  }

  QStringList actionNames() const override {
    return {increaseAction(), decreaseAction(), setFocusAction()};
  }
  void doAction(const QString& name) override {
    if (name == increaseAction()) {
      post([](SlidableLineChartBase* chart, int index) { chart->stepPoint(index, 1); });
    } else if (name == decreaseAction()) {
      post([](SlidableLineChartBase* chart, int index) { chart->stepPoint(index, -1); });
    } else if (name == setFocusAction()) {
      post([](SlidableLineChartBase* chart, int index) {
        chart->setFocus(Qt::OtherFocusReason);
        chart->setFocusedPoint(index);
      });
    }
  }
  QStringList keyBindingsForAction(const QString& name) const override {
    if (name == increaseAction()) return {QStringLiteral("Up")};
    if (name == decreaseAction()) return {QStringLiteral("Down")};
    return {};
  }

 private:
  // `work` is copied into the queued closure and runs after the caller has returned, so it must
  // capture by value, as setCurrentValue does with `v`.
  template <typename F>
  void post(F work) const {
    if (!_chart) return;
    // Queued on the chart: dropped if the chart is gone before the loop gets to it.
    QMetaObject::invokeMethod(
        _chart.data(),
        [chart = _chart, index = _index, work] {
          if (chart) work(chart.data(), index);
        },
        Qt::QueuedConnection);
  }

  QPointer<SlidableLineChartBase> _chart;
  int _index;
};

QAccessibleInterface* chartFactory(const QString& className, QObject* object) {
  // Qt retries with each superclass name, so charts derived from this class match too. The widget
  // test is what permits the cast below.
  if (className == QLatin1String("aerolux::SlidableLineChartBase") && object &&
      object->isWidgetType()) {
    return new SlidableLineChartAccessible(static_cast<QWidget*>(object));
  }
  return nullptr;
}

}  // namespace

void installSlidableLineChartAccessibility() {
  static std::once_flag once;
  std::call_once(once, [] { QAccessible::installFactory(chartFactory); });
}

SlidableLineChartAccessible::SlidableLineChartAccessible(QWidget* chart)
    : QAccessibleWidget(chart, QAccessible::Pane) {}

SlidableLineChartAccessible::~SlidableLineChartAccessible() {
  // Points report no QObject, so no object's destruction would clear them from Qt's cache. Ids of
  // points beyond the current count are still in the hash and are released here as well.
  for (QAccessible::Id id : std::as_const(_points)) QAccessible::deleteAccessibleInterface(id);
}

// The unchecked cast relies on the constructor having been given a SlidableLineChartBase, which
// the factory ensures by class name.
SlidableLineChartBase* SlidableLineChartAccessible::chart() const {
  return static_cast<SlidableLineChartBase*>(widget());
}

int SlidableLineChartAccessible::childCount() const { return chart()->pointCount(); }

QAccessibleInterface* SlidableLineChartAccessible::child(int index) const {
  if (index < 0 || index >= childCount()) return nullptr;
  const auto it = _points.constFind(index);
  // Returning the registered object keeps its identity stable, which indexOfChild needs as it
  // compares pointers.
  if (it != _points.cend()) return QAccessible::accessibleInterface(*it);
  auto* point = new ChartPointAccessible(chart(), index);
  _points.insert(index, QAccessible::registerAccessibleInterface(point));
  return point;
}

int SlidableLineChartAccessible::indexOfChild(const QAccessibleInterface* child) const {
  for (auto it = _points.cbegin(); it != _points.cend(); ++it) {
    if (QAccessible::accessibleInterface(it.value()) == child) {
      // Entries stay in the hash when the curve shrinks, so a point with key 6 in a curve of 5 is
      // reported as no child.
      return it.key() < childCount() ? it.key() : -1;
    }
  }
  return -1;
}

// Takes screen coordinates. Where the rectangles of two points overlap, the lower index wins.
QAccessibleInterface* SlidableLineChartAccessible::childAt(int x, int y) const {
  const QPointF local = chart()->mapFromGlobal(QPoint(x, y));
  for (int i = 0; i < childCount(); ++i) {
    if (chart()->pointRect(i).contains(local)) return child(i);
  }
  return nullptr;
}

QAccessibleInterface* SlidableLineChartAccessible::focusChild() const {
  if (!chart()->hasFocus() || childCount() == 0) return nullptr;
  // child() checks the range, so a focused index outside the curve gives nullptr.
  return child(chart()->focusedPoint());
}

}  // namespace aerolux
