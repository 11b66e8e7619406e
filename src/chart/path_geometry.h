#pragma once

// Measuring a path along its length and cutting it at a length. QPainterPath can report a length
// but cannot hand back the piece of a path up to a given length, which the curve's reveal needs.
// Lines are measured exactly; a cubic is measured as a fine polyline of its own points and cut
// exactly (de Casteljau) at the parameter that polyline gives, so length, point and cut agree.

#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <optional>

namespace aerolux::path_geometry {

// One contour of a path: a start point and the lines and cubic curves that follow it.
class PathContour {
 public:
  double length() const { return _length; }

  // The piece of the contour from its start to `distance` (clamped to the contour), beginning
  // with a move to the start. Empty when distance <= 0.
  QPainterPath prefix(double distance) const;

  // The point at `distance` along the contour (clamped to the contour).
  QPointF pointAt(double distance) const;

 private:
  friend QList<PathContour> contoursOf(const QPainterPath& path);

  struct Segment {
    bool cubic = false;
    QPointF p0, p1, p2, p3;  // a line uses p0 and p3
    double start = 0.0;      // distance from the contour's start to p0
    double length = 0.0;
    QList<double> cumulative;                   // cubic only: arc length at t = k / (size - 1)
    double parameterAt(double distance) const;  // distance within this segment -> t
  };

  QPointF _start;
  QList<Segment> _segments;
  double _length = 0.0;
};

// The contours of a path, in order. Like the measuring of other toolkits, a move that no segment
// follows and a contour of length zero give no contour.
QList<PathContour> contoursOf(const QPainterPath& path);

}  // namespace aerolux::path_geometry
