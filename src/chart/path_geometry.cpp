/*
 * Turns a QPainterPath into measured contours, then answers where a given length lies and which
 * piece leads up to it. contoursOf runs once over the path's elements and stores each segment with
 * its length and its distance from the contour's start. prefix and pointAt walk those segments in
 * order and use parameterAt to turn the remaining distance into a curve parameter.
 */
#include "path_geometry.h"

#include <QLineF>
#include <algorithm>
#include <cmath>

namespace aerolux::path_geometry {
namespace {

// Samples per cubic: enough that the polyline is within a small fraction of a pixel of the curve
// at this chart's sizes, few enough to rebuild on every animation frame.
constexpr int kCubicSamples = 64;

QPointF cubicPoint(const QPointF& p0, const QPointF& p1, const QPointF& p2, const QPointF& p3,
                   double t) {
  const double u = 1.0 - t;
  return u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
}

double distance(const QPointF& a, const QPointF& b) { return QLineF(a, b).length(); }

}  // namespace

// Equal steps of t are not equal lengths on a cubic, so the table is searched for the first entry
// not below d, and t is interpolated between that entry and the one before. With cumulative[10] =
// 20 and cumulative[11] = 22, d = 21 gives k = 11, within = 0.5 and t = 10.5 / 64, about 0.164.
double PathContour::Segment::parameterAt(double d) const {
  if (!cubic) return length > 0 ? std::clamp(d / length, 0.0, 1.0) : 0.0;
  const auto it = std::lower_bound(cumulative.cbegin(), cumulative.cend(), d);
  if (it == cumulative.cbegin()) return 0.0;
  if (it == cumulative.cend()) return 1.0;
  const qsizetype k = it - cumulative.cbegin();
  const double before = cumulative[k - 1];
  const double span = cumulative[k] - before;
  const double within = span > 0 ? (d - before) / span : 0.0;
  return (double(k - 1) + within) / double(kCubicSamples);
}

QPainterPath PathContour::prefix(double d) const {
  QPainterPath part;
  // Written as a negation so that NaN also gives the empty path.
  if (!(d > 0)) return part;
  part.moveTo(_start);
  for (const Segment& s : _segments) {
    // Segments that end at or before d go in whole, which also carries over those of zero length.
    if (d >= s.start + s.length) {
      if (s.cubic) {
        part.cubicTo(s.p1, s.p2, s.p3);
      } else {
        part.lineTo(s.p3);
      }
      continue;
    }
    const double t = s.parameterAt(d - s.start);
    if (s.cubic) {
      // The first half of a de Casteljau split at t is the exact piece [0, t] of the cubic.
      const QPointF a = s.p0 + (s.p1 - s.p0) * t;
      const QPointF b = s.p1 + (s.p2 - s.p1) * t;
      const QPointF c = s.p2 + (s.p3 - s.p2) * t;
      const QPointF ab = a + (b - a) * t;
      const QPointF bc = b + (c - b) * t;
      part.cubicTo(a, ab, ab + (bc - ab) * t);
    } else {
      part.lineTo(s.p0 + (s.p3 - s.p0) * t);
    }
    break;
  }
  return part;
}

QPointF PathContour::pointAt(double d) const {
  d = std::clamp(d, 0.0, _length);
  for (const Segment& s : _segments) {
    // A distance exactly on a joint belongs to the segment that ends there.
    if (d > s.start + s.length) continue;
    const double t = s.parameterAt(d - s.start);
    return s.cubic ? cubicPoint(s.p0, s.p1, s.p2, s.p3, t) : s.p0 + (s.p3 - s.p0) * t;
  }
  return _segments.isEmpty() ? _start : _segments.last().p3;
}

QList<PathContour> contoursOf(const QPainterPath& path) {
  QList<PathContour> result;
  PathContour current;
  QPointF last;
  bool open = false;
  auto finish = [&] {
    if (open && !current._segments.isEmpty() && current._length > 0) result.append(current);
    current = PathContour();
    open = false;
  };
  auto add = [&](PathContour::Segment s) {
    // The start must be taken before the length grows: it is the sum of the segments before this
    // one.
    s.start = current._length;
    current._length += s.length;
    current._segments.append(std::move(s));
  };
  for (int i = 0; i < path.elementCount(); ++i) {
    const QPainterPath::Element e = path.elementAt(i);
    switch (e.type) {
      case QPainterPath::MoveToElement:
        finish();
        current._start = last = e;
        open = true;
        break;
      case QPainterPath::LineToElement: {
        if (!open) {  // QPainterPath always starts with a move; be safe anyway
          current._start = last;
          open = true;
        }
        PathContour::Segment s;
        s.p0 = last;
        s.p3 = e;
        s.length = distance(last, e);
        add(std::move(s));
        last = e;
        break;
      }
      case QPainterPath::CurveToElement: {
        if (i + 2 >= path.elementCount()) return result;  // malformed; never made by QPainterPath
        if (!open) {
          current._start = last;
          open = true;
        }
        PathContour::Segment s;
        s.cubic = true;
        s.p0 = last;
        s.p1 = e;
        s.p2 = path.elementAt(i + 1);
        s.p3 = path.elementAt(i + 2);
        s.cumulative.reserve(kCubicSamples + 1);
        s.cumulative.append(0.0);
        QPointF previous = s.p0;
        for (int k = 1; k <= kCubicSamples; ++k) {
          const QPointF p = cubicPoint(s.p0, s.p1, s.p2, s.p3, double(k) / kCubicSamples);
          s.cumulative.append(s.cumulative.last() + distance(previous, p));
          previous = p;
        }
        s.length = s.cumulative.last();
        last = s.p3;
        add(std::move(s));
        // QPainterPath stores a cubic as three elements, the first control point here and the
        // second one plus the end point in the two data elements that follow, so those two are
        // skipped.
        i += 2;
        break;
      }
      case QPainterPath::CurveToDataElement:
        break;
    }
  }
  finish();
  return result;
}

}  // namespace aerolux::path_geometry
