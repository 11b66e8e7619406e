#include "line_raster.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace aerolux::live {
namespace {

// x * a / 255 + y * b / 255 per 8-bit channel of two packed pixels, for a + b = 255.
inline uint32_t interpolate255(uint32_t x, uint32_t a, uint32_t y, uint32_t b) {
  uint32_t t = (x & 0xff00ff) * a + (y & 0xff00ff) * b;
  t = (t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8;
  t &= 0xff00ff;
  x = ((x >> 8) & 0xff00ff) * a + ((y >> 8) & 0xff00ff) * b;
  x = (x + ((x >> 8) & 0xff00ff) + 0x800080);
  x &= 0xff00ff00;
  return x | t;
}

inline void blend(uint32_t* pixel, uint32_t color, int alpha) {
  if (alpha >= 255) {
    *pixel = color;
  } else if (alpha > 0) {
    *pixel = interpolate255(color, uint32_t(alpha), *pixel, uint32_t(255 - alpha));
  }
}

inline int alphaOf(float coverage) { return int(coverage * 255.f + 0.5f); }

}  // namespace

void strokeSegments(QImage& image, const QPolygonF& polyline, QRgb color, double width,
                    double scale, QPointF origin, const QRect& clip) {
  const QRect bounds = clip.intersected(image.rect());
  if (bounds.isEmpty() || polyline.isEmpty() || width <= 0) return;
  if (image.format() != QImage::Format_RGB32 &&
      image.format() != QImage::Format_ARGB32_Premultiplied) {
    return;
  }
  const float hw = float(width / 2);
  uchar* const bits = image.bits();
  const qsizetype stride = image.bytesPerLine();
  const uint32_t premultiplied = qPremultiply(color);
  const int left = bounds.left(), right = bounds.right();
  const int top = bounds.top(), bottom = bounds.bottom();
  const auto at = [&](qsizetype i) {
    return QPointF(polyline[i].x() * scale - origin.x(), polyline[i].y() * scale - origin.y());
  };

  const qsizetype segments = std::max<qsizetype>(1, polyline.size() - 1);
  for (qsizetype i = 0; i < segments; ++i) {
    const QPointF from = at(i);
    const QPointF to = polyline.size() > 1 ? at(i + 1) : from;
    const float px = float(from.x()), py = float(from.y());
    const float qx = float(to.x()), qy = float(to.y());
    if (!std::isfinite(px) || !std::isfinite(py) || !std::isfinite(qx) || !std::isfinite(qy)) {
      continue;
    }
    // The stroke is the rectangle around the segment, extended by half the width at both ends
    // (the square caps): corners v[0..3] in order.
    const float dx = qx - px, dy = qy - py;
    const float length = std::sqrt(dx * dx + dy * dy);
    if (!std::isfinite(length)) continue;
    const float ux = length > 1e-6f ? dx / length : 1.f;
    const float uy = length > 1e-6f ? dy / length : 0.f;
    const float nx = -uy * hw, ny = ux * hw, ex = ux * hw, ey = uy * hw;
    const float vx[4] = {px - ex + nx, qx + ex + nx, qx + ex - nx, px - ex - nx};
    const float vy[4] = {py - ey + ny, qy + ey + ny, qy + ey - ny, py - ey - ny};

    // Strokes are scanned column by column, so that their long edges, along the scan, get exact
    // cover. A steep one is scanned row by row instead, or its sides would show steps, unless it
    // is short and within about a column: the many small strokes of dense telemetry are covered
    // well enough by their few columns, at a fraction of the slices.
    const bool steep =
        std::abs(dy) > std::abs(dx) && (std::abs(dx) > 1.f || std::abs(dy) > 8.f * hw);
    const float* const us = steep ? vy : vx;  // along the scan
    const float* const vs = steep ? vx : vy;  // across it
    const int uFirst = steep ? top : left, uLast = steep ? bottom : right;
    const int vFirst = steep ? left : top, vLast = steep ? right : bottom;
    const qsizetype uStep = steep ? stride : 4, vStep = steep ? 4 : stride;

    // The edges as u ranges with slopes; an edge across the scan meets no slice centre strictly
    // inside the rectangle and is left out.
    float low[4], high[4], slope[4], edgeU[4], edgeV[4];
    int edges = 0;
    float umin = us[0], umax = us[0], vmin = vs[0], vmax = vs[0];
    for (int e = 0; e < 4; ++e) {
      umin = std::min(umin, us[e]);
      umax = std::max(umax, us[e]);
      vmin = std::min(vmin, vs[e]);
      vmax = std::max(vmax, vs[e]);
      const int f = (e + 1) & 3;
      if (std::abs(us[f] - us[e]) < 1e-6f) continue;
      low[edges] = std::min(us[e], us[f]);
      high[edges] = std::max(us[e], us[f]);
      slope[edges] = (vs[f] - vs[e]) / (us[f] - us[e]);
      edgeU[edges] = us[e];
      edgeV[edges] = vs[e];
      ++edges;
    }
    if (umax < float(uFirst) || umin > float(uLast + 1) || vmax < float(vFirst) ||
        vmin > float(vLast + 1)) {
      continue;
    }

    // Clamped as floats first: a far end must not overflow an int.
    const int firstSlice = int(std::floor(std::max(umin, float(uFirst))));
    const int lastSlice = int(std::ceil(std::min(umax, float(uLast + 1)))) - 1;
    for (int u = firstSlice; u <= lastSlice; ++u) {
      const float a = std::max(float(u), umin), b = std::min(float(u + 1), umax);
      const float spanned = b - a;
      if (spanned <= 0) continue;
      const float centre = (a + b) * 0.5f;
      float near = 0, far = 0;  // the stroke's extent on the slice's centre line
      bool crossed = false;
      for (int e = 0; e < edges; ++e) {
        if (centre < low[e] || centre > high[e]) continue;
        const float v = edgeV[e] + (centre - edgeU[e]) * slope[e];
        if (!crossed) {
          near = far = v;
          crossed = true;
        } else {
          near = std::min(near, v);
          far = std::max(far, v);
        }
      }
      if (!crossed || !(near < far)) continue;
      const int first = int(std::floor(std::max(near, float(vFirst))));
      const int last = int(std::ceil(std::min(far, float(vLast + 1)))) - 1;
      if (first > last) continue;
      uchar* const slice = bits + qsizetype(u) * uStep;
      const auto pixel = [&](int v) {
        return reinterpret_cast<uint32_t*>(slice + qsizetype(v) * vStep);
      };
      const auto coverage = [&](int v) {
        return (std::min(float(v + 1), far) - std::max(float(v), near)) * spanned;
      };
      blend(pixel(first), premultiplied, alphaOf(coverage(first)));
      if (last == first) continue;
      const int inner = alphaOf(spanned);
      for (int v = first + 1; v < last; ++v) blend(pixel(v), premultiplied, inner);
      blend(pixel(last), premultiplied, alphaOf(coverage(last)));
    }
  }
}

}  // namespace aerolux::live
