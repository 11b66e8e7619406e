#pragma once

#include <QList>
#include <cstddef>

#include "coordinate.h"
#include "coordinates_options.h"
#include "value_hash.h"

namespace aerolux {

// One curve as the chart holds it, with pixel positions. During a drag the chart swaps single
// entries of `coordinates`; everything else is rebuilt from options at each layout.
template <typename E>
class Coordinates {
 public:
  Coordinates(E type, QList<Coordinate> coordinates)
      : _type(type), _coordinates(std::move(coordinates)) {}

  E type() const { return _type; }
  const QList<Coordinate>& coordinates() const { return _coordinates; }

  // Replaces the point at index; the one mutation the chart needs while a drag runs.
  void replaceCoordinate(qsizetype index, const Coordinate& coordinate) {
    _coordinates[index] = coordinate;
  }

  // The curve as the host sees it. Radius and zoom are always reported as 6 and 3: every curve
  // this system knows has those.
  CoordinatesOptions<E> toOptions() const {
    QList<double> values;
    values.reserve(_coordinates.size());
    for (const Coordinate& c : _coordinates) values.append(c.value());
    return CoordinatesOptions<E>(_type, std::move(values), 6.0, 3.0);
  }

  friend bool operator==(const Coordinates& a, const Coordinates& b) {
    if (a._type != b._type || a._coordinates.size() != b._coordinates.size()) return false;
    for (qsizetype i = 0; i < a._coordinates.size(); ++i) {
      if (!(a._coordinates[i] == b._coordinates[i])) return false;
    }
    return true;
  }

  friend size_t qHash(const Coordinates& c, size_t seed = 0) noexcept {
    return qHashRange(c._coordinates.cbegin(), c._coordinates.cend(),
                      detail::hashEnum(c._type, seed));
  }

 private:
  E _type;
  QList<Coordinate> _coordinates;
};

}  // namespace aerolux
