#pragma once

// The ambient provider of the chart's appearance: a wrapper widget that holds theme data and one
// child. Charts below it look the data up through the parent chain (maybeOf) and are told when
// it changes to a value that is not equal to the old one.

#include <QEvent>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <optional>
#include <typeindex>

#include "slidable_line_chart_theme_data.h"

namespace aerolux {

// The part without the curve-type enum: child handling, dependents and the type tag that
// maybeOf matches exactly.
class SlidableLineChartThemeBase : public QWidget {
  Q_OBJECT

 public:
  // Sent (synchronously) to every dependent when the provided data changes.
  static QEvent::Type dependencyChangedEventType();

  std::type_index typeTag() const { return _typeTag; }
  QWidget* child() const { return _child; }
  // Takes ownership of `child` (reparenting it) and lets it fill this widget. A previous child is
  // deleted.
  void setChild(QWidget* child);

  // Registers `dependent` to be told of changes. A widget that is gone is dropped silently.
  void addDependent(const QWidget* dependent) const;

 protected:
  SlidableLineChartThemeBase(std::type_index typeTag, QWidget* child, QWidget* parent);
  void notifyDependents();

 private:
  std::type_index _typeTag;
  QPointer<QWidget> _child;
  mutable QList<QPointer<QWidget>> _dependents;
};

template <typename E>
class SlidableLineChartTheme : public SlidableLineChartThemeBase {
 public:
  using Data = SlidableLineChartThemeData<E>;

  explicit SlidableLineChartTheme(Data data, QWidget* child = nullptr, QWidget* parent = nullptr)
      : SlidableLineChartThemeBase(std::type_index(typeid(E)), child, parent),
        _data(std::move(data)) {}

  const Data& data() const { return _data; }

  // Replaces the data; dependents are told only when the new data differs by value, so handing
  // over an equal theme on every redraw of the host rebuilds nothing.
  void setData(Data data) {
    const bool notify = updateShouldNotify(data);
    _data = std::move(data);
    if (notify) notifyDependents();
  }

  bool updateShouldNotify(const Data& newData) const { return !(newData == _data); }

  // The nearest ancestor of `from` that provides data for exactly E, or nullptr.
  static const SlidableLineChartTheme* providerOf(const QWidget* from) {
    for (const QWidget* w = from ? from->parentWidget() : nullptr; w; w = w->parentWidget()) {
      const auto* provider = qobject_cast<const SlidableLineChartThemeBase*>(w);
      if (provider && provider->typeTag() == std::type_index(typeid(E))) {
        return static_cast<const SlidableLineChartTheme*>(provider);
      }
    }
    return nullptr;
  }

  // The data of the nearest provider for E above `from`, registering `from` as its dependent;
  // none without such a provider.
  static std::optional<Data> maybeOf(const QWidget* from) {
    const SlidableLineChartTheme* provider = providerOf(from);
    if (!provider) return std::nullopt;
    provider->addDependent(from);
    return provider->_data;
  }

 private:
  Data _data;
};

}  // namespace aerolux
