#pragma once

#include <QPointF>
#include <QRectF>
#include <cstddef>

#include "value_hash.h"

namespace aerolux {

// One point as the chart holds it: its value and where it sits, in the chart area's pixels
// (origin top-left, y down).
class Coordinate {
 public:
  Coordinate(double value, QPointF offset, double radius = 6.0, double zoomedFactor = 3.0)
      : _value(value),
        _offset(offset),
        _radius(radius),
        _zoomedFactor(zoomedFactor),
        _zoomedRadius(radius * zoomedFactor) {}

  double value() const { return _value; }
  QPointF offset() const { return _offset; }
  double radius() const { return _radius; }
  double zoomedFactor() const { return _zoomedFactor; }
  double zoomedRadius() const { return _zoomedRadius; }

  // The grab square around the point, side 2 x zoomedRadius.
  QRectF zoomedRect() const {
    return QRectF(_offset.x() - _zoomedRadius, _offset.y() - _zoomedRadius, 2 * _zoomedRadius,
                  2 * _zoomedRadius);
  }

  // Half-open square: the left and top edges are inside, the right and bottom edges are not, so
  // two squares that only touch never both claim a position. QRectF::contains would take all four.
  bool hitTest(QPointF position) const {
    const double x = position.x();
    const double y = position.y();
    return x >= _offset.x() - _zoomedRadius && x < _offset.x() + _zoomedRadius &&
           y >= _offset.y() - _zoomedRadius && y < _offset.y() + _zoomedRadius;
  }

  // The offset stays where it was: positions follow values only when the chart lays its curves
  // out again from options.
  Coordinate copyWith(double value) const {
    return Coordinate(value, _offset, _radius, _zoomedFactor);
  }

  // zoomedRadius is derived from radius and zoomedFactor and takes no part.
  friend bool operator==(const Coordinate& a, const Coordinate& b) {
    return a._value == b._value && detail::samePoint(a._offset, b._offset) &&
           a._radius == b._radius && a._zoomedFactor == b._zoomedFactor;
  }

  friend size_t qHash(const Coordinate& c, size_t seed = 0) noexcept {
    return qHashMulti(seed, c._value, c._offset.x(), c._offset.y(), c._radius, c._zoomedFactor);
  }

 private:
  double _value;
  QPointF _offset;
  double _radius;
  double _zoomedFactor;
  double _zoomedRadius;
};

}  // namespace aerolux
