#pragma once

#include <QList>
#include <cstddef>

#include "value_hash.h"

namespace aerolux {

// One curve as the chart and its host exchange it: the host supplies a list of these and gets a
// new list back after every drag step. Value i becomes point i (point 0 in the leftmost column).
template <typename E>
class CoordinatesOptions {
 public:
  CoordinatesOptions(E type, QList<double> values, double radius = 6.0, double zoomedFactor = 3.0)
      : _type(type), _values(std::move(values)), _radius(radius), _zoomedFactor(zoomedFactor) {}

  E type() const { return _type; }
  const QList<double>& values() const { return _values; }
  double radius() const { return _radius; }
  double zoomedFactor() const { return _zoomedFactor; }
  // Radius of the grab area around each point; the same rule as Coordinate::zoomedRadius.
  double zoomedRadius() const { return _radius * _zoomedFactor; }

  // Doubles compare with ==, so options holding a NaN are not equal to anything, themselves
  // included. QList's operator== would short-cut on shared data and call such lists equal.
  friend bool operator==(const CoordinatesOptions& a, const CoordinatesOptions& b) {
    if (a._type != b._type || a._values.size() != b._values.size()) return false;
    for (qsizetype i = 0; i < a._values.size(); ++i) {
      if (!(a._values[i] == b._values[i])) return false;
    }
    return a._radius == b._radius && a._zoomedFactor == b._zoomedFactor;
  }

  friend size_t qHash(const CoordinatesOptions& o, size_t seed = 0) noexcept {
    size_t h = detail::hashEnum(o._type, seed);
    h = qHashRange(o._values.cbegin(), o._values.cend(), h);
    return qHashMulti(h, o._radius, o._zoomedFactor);
  }

 private:
  E _type;
  QList<double> _values;
  double _radius;
  double _zoomedFactor;
};

}  // namespace aerolux
