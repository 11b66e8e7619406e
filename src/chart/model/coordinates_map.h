#pragma once

#include <QList>

#include "coordinates.h"

namespace aerolux {

// The chart's curves keyed by type, in the order they were first inserted: the order in which
// the chart reports them back. At most one curve per type; the enum has few values, so a list
// beats a hash here.
template <typename E>
class CoordinatesMap {
 public:
  // A later curve of a type replaces the earlier one in its place.
  void insertOrReplace(Coordinates<E> curve) {
    if (Coordinates<E>* existing = find(curve.type())) {
      *existing = std::move(curve);
    } else {
      _curves.append(std::move(curve));
    }
  }

  Coordinates<E>* find(E type) {
    for (Coordinates<E>& c : _curves) {
      if (c.type() == type) return &c;
    }
    return nullptr;
  }
  const Coordinates<E>* find(E type) const {
    for (const Coordinates<E>& c : _curves) {
      if (c.type() == type) return &c;
    }
    return nullptr;
  }

  qsizetype size() const { return _curves.size(); }
  bool isEmpty() const { return _curves.isEmpty(); }
  auto begin() const { return _curves.cbegin(); }
  auto end() const { return _curves.cend(); }

  // Every curve as options, in map order: what the change callbacks receive.
  QList<CoordinatesOptions<E>> toOptionsList() const {
    QList<CoordinatesOptions<E>> list;
    list.reserve(_curves.size());
    for (const Coordinates<E>& c : _curves) list.append(c.toOptions());
    return list;
  }

 private:
  QList<Coordinates<E>> _curves;
};

}  // namespace aerolux
