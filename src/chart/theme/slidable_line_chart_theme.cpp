/*
 * Keeps one child filling the theme widget and a list of the widgets that looked its data up,
 * which are sent an event when that data changes.
 */
#include "slidable_line_chart_theme.h"

#include <QCoreApplication>
#include <QVBoxLayout>

namespace aerolux {

// The number is reserved from Qt on the first call and then reused, so sender and receivers
// compare the same value.
QEvent::Type SlidableLineChartThemeBase::dependencyChangedEventType() {
  static const auto type = QEvent::Type(QEvent::registerEventType());
  return type;
}

SlidableLineChartThemeBase::SlidableLineChartThemeBase(std::type_index typeTag, QWidget* child,
                                                       QWidget* parent)
    : QWidget(parent), _typeTag(typeTag) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  if (child) setChild(child);
}

void SlidableLineChartThemeBase::setChild(QWidget* child) {
  // Without this return, setting the current child again would delete it and then use it.
  if (child == _child) return;
  delete _child;
  _child = child;
  if (child) layout()->addWidget(child);
}

void SlidableLineChartThemeBase::addDependent(const QWidget* dependent) const {
  // Destroyed widgets leave null pointers behind; clearing them on each registration keeps the
  // list from growing.
  _dependents.removeIf([](const QPointer<QWidget>& p) { return p.isNull(); });
  // Telling a dependent is a non-const act on it; the lookup that registers it is not.
  auto* widget = const_cast<QWidget*>(dependent);
  if (!_dependents.contains(widget)) _dependents.append(widget);
}

void SlidableLineChartThemeBase::notifyDependents() {
  const QList<QPointer<QWidget>> dependents = _dependents;  // a handler may look the data up again
  for (const QPointer<QWidget>& dependent : dependents) {
    // An earlier handler in this loop may have deleted this widget.
    if (!dependent) continue;
    QEvent event(dependencyChangedEventType());
    QCoreApplication::sendEvent(dependent, &event);
  }
}

}  // namespace aerolux
