#pragma once

#include <QImage>
#include <QPointF>
#include <QPolygonF>
#include <QRect>
#include <QRgb>

namespace aerolux::live {

// Strokes the segments of `polyline` into `image` (RGB32 or premultiplied ARGB32), each `width`
// wide with square caps and antialiased edges, each blended over what is already there: the
// picture QPainter::drawLines gives with such a pen, at a fraction of its cost for the short,
// steep segments of dense telemetry. A shallow segment covers each pixel column it touches from
// its top to its bottom edge at the column's centre, weighted by how much of the column it spans;
// a steep one does the same row by row. That is exact for horizontal and vertical segments, and
// for the others it moves a little cover between neighbouring pixels along the line.
//
// A point p of the polyline lands at p * scale - origin in the image. Nothing outside `clip` (in
// image pixels) is touched. A polyline of one point draws a square dot of the line's width.
void strokeSegments(QImage& image, const QPolygonF& polyline, QRgb color, double width,
                    double scale, QPointF origin, const QRect& clip);

}  // namespace aerolux::live
