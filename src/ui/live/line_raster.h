#pragma once

#include <QImage>
#include <QPointF>
#include <QPolygonF>
#include <QRect>
#include <QRgb>

namespace aerolux::live {

// Strokes `polyline` into `image` (RGB32 or premultiplied ARGB32): every segment `width` wide with
// square caps, antialiased, blended over what is already there. The strokes of one polyline are
// one shape: a pixel that several of them cover takes the largest of their covers, so joints and
// dense telemetry are no darker than a single stroke (QPainter::drawLines blends each stroke over
// the others). A stroke covers each pixel column it touches from its top to its bottom edge at the
// column's centre, weighted by how much of the column it spans; a long steep stroke is covered row
// by row the same way and blended on its own. That is exact for horizontal and vertical segments,
// and for the others it moves a little cover between neighbouring pixels. It costs a fraction of
// QPainter's stroker for the short, steep segments of dense telemetry.
//
// A point p of the polyline lands at p * scale - origin in the image. Nothing outside `clip` (in
// image pixels) is touched. A polyline of one point draws a square dot of the line's width.
void strokePolyline(QImage& image, const QPolygonF& polyline, QRgb color, double width,
                    double scale, QPointF origin, const QRect& clip);

}  // namespace aerolux::live
