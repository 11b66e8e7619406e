#include "line_raster.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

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

constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Covers the pixels of one slice (a column, or a row) from `near` to `far` across it, each by the
// part of its length inside that range times `spanned`, the part of the slice's width covered.
// `pixel(v)` addresses the slice's pixel v; v runs over vFirst..vLast.
template <typename Pixel>
void coverSlice(Pixel pixel, float near, float far, float spanned, int vFirst, int vLast,
                uint32_t color) {
  const int first = int(std::floor(std::max(near, float(vFirst))));
  const int last = int(std::ceil(std::min(far, float(vLast + 1)))) - 1;
  if (first > last) return;
  const auto coverage = [&](int v) {
    return (std::min(float(v + 1), far) - std::max(float(v), near)) * spanned;
  };
  blend(pixel(first), color, alphaOf(coverage(first)));
  if (last == first) return;
  const int inner = alphaOf(spanned);
  for (int v = first + 1; v < last; ++v) blend(pixel(v), color, inner);
  blend(pixel(last), color, alphaOf(coverage(last)));
}

// What the polyline covers of one pixel column, gathered over its strokes before any pixel is
// written.
struct ColumnCover {
  float near = kInfinity;
  float far = -kInfinity;
  float spanned = 0;
};

}  // namespace

void strokePolyline(QImage& image, const QPolygonF& polyline, QRgb color, double width,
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

  // The columns of the clip, each empty between calls.
  thread_local std::vector<ColumnCover> columnCovers;
  if (columnCovers.size() < size_t(right - left + 1)) columnCovers.resize(size_t(right - left + 1));
  ColumnCover* const columns = columnCovers.data();  // column u at u - left
  int touchedFirst = right + 1, touchedLast = left - 1;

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
    // (the square caps): the points whose distance from the midpoint is at most `along` in the
    // segment's direction and at most hw across it.
    const float dx = qx - px, dy = qy - py;
    const float length = std::sqrt(dx * dx + dy * dy);
    if (!std::isfinite(length)) continue;
    const float ux = length > 1e-6f ? dx / length : 1.f;
    const float uy = length > 1e-6f ? dy / length : 0.f;
    const float along = length / 2 + hw;
    const float extentX = std::abs(ux) * along + std::abs(uy) * hw;
    const float extentY = std::abs(uy) * along + std::abs(ux) * hw;
    const float mx = (px + qx) / 2, my = (py + qy) / 2;

    // Strokes are scanned column by column, so that their long edges, along the scan, get exact
    // cover. A steep one is scanned row by row instead, or its sides would show steps, unless it
    // is short and within about a column: the many small strokes of dense telemetry are covered
    // well enough by their few columns, at a fraction of the slices.
    const bool steep =
        std::abs(dy) > std::abs(dx) && (std::abs(dx) > 1.f || std::abs(dy) > 8.f * hw);
    // u runs along the scan, v across it; eu and ev are the segment's direction in u and v.
    const float mu = steep ? my : mx, mv = steep ? mx : my;
    const float eu = steep ? uy : ux, ev = steep ? ux : uy;
    const float extentU = steep ? extentY : extentX, extentV = steep ? extentX : extentY;
    const int uFirst = steep ? top : left, uLast = steep ? bottom : right;
    const int vFirst = steep ? left : top, vLast = steep ? right : bottom;
    const float umin = mu - extentU, umax = mu + extentU;
    if (umax < float(uFirst) || umin > float(uLast + 1) || mv + extentV < float(vFirst) ||
        mv - extentV > float(vLast + 1)) {
      continue;
    }
    // On the line u = c the rectangle spans, in v, the overlap of its two bands: along the
    // segment |(c - mu) eu + (v - mv) ev| <= along, across it |(v - mv) eu - (c - mu) ev| <= hw.
    // Each band is an interval of v whose ends move linearly with c; a band parallel to the line
    // (ev or eu zero) bounds only u, which the slices already keep to.
    struct Band {
      float near, far, slope;  // at c = mu, and the change per unit of c
    };
    const auto band = [](float halfWidth, float across, float direction) {
      if (std::abs(direction) <= 1e-6f) return Band{-kInfinity, kInfinity, 0};
      const float inverse = 1 / direction;
      const float a = -halfWidth * inverse, b = halfWidth * inverse;
      return Band{std::min(a, b), std::max(a, b), across * inverse};
    };
    const Band alongBand = band(along, -eu, ev);
    const Band acrossBand = band(hw, ev, eu);

    // Clamped as floats first: a far end must not overflow an int.
    const int firstSlice = int(std::floor(std::max(umin, float(uFirst))));
    const int lastSlice = int(std::ceil(std::min(umax, float(uLast + 1)))) - 1;
    const auto cross = [&](int u, float& near, float& far, float& spanned) {
      const float a = std::max(float(u), umin), b = std::min(float(u + 1), umax);
      spanned = b - a;
      const float offset = (a + b) * 0.5f - mu;  // the covered part's centre line
      near = mv + std::max(alongBand.near + offset * alongBand.slope,
                           acrossBand.near + offset * acrossBand.slope);
      far = mv + std::min(alongBand.far + offset * alongBand.slope,
                          acrossBand.far + offset * acrossBand.slope);
      return spanned > 0 && near < far;
    };
    if (steep) {
      for (int u = firstSlice; u <= lastSlice; ++u) {
        float near, far, spanned;
        if (!cross(u, near, far, spanned)) continue;
        uchar* const row = bits + qsizetype(u) * stride;
        coverSlice([&](int v) { return reinterpret_cast<uint32_t*>(row) + v; }, near, far,
                   spanned, vFirst, vLast, premultiplied);
      }
      continue;
    }
    // Columns are covered once for the whole polyline: where strokes overlap (each joint, and
    // everywhere in dense data) the line is as opaque as a single stroke, not darker.
    touchedFirst = std::min(touchedFirst, firstSlice);
    touchedLast = std::max(touchedLast, lastSlice);
    for (int u = firstSlice; u <= lastSlice; ++u) {
      float near, far, spanned;
      if (!cross(u, near, far, spanned)) continue;
      ColumnCover& column = columns[u - left];
      column.near = std::min(column.near, std::max(near, float(top - 1)));
      column.far = std::max(column.far, std::min(far, float(bottom + 2)));
      column.spanned = std::max(column.spanned, spanned);
    }
  }

  for (int u = touchedFirst; u <= touchedLast; ++u) {
    ColumnCover& column = columns[u - left];
    if (column.near < column.far) {
      uchar* const base = bits + qsizetype(u) * 4;
      coverSlice([&](int v) { return reinterpret_cast<uint32_t*>(base + qsizetype(v) * stride); },
                 column.near, column.far, column.spanned, top, bottom, premultiplied);
    }
    column = ColumnCover{};
  }
}

}  // namespace aerolux::live
