#include "line_raster.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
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

// floor and ceil of a pixel coordinate already clamped to the image (0 <= x < INT_MAX). std::floor
// and std::ceil are not single instructions on baseline x86-64, and were a third of the stroking.
inline int floorOf(float x) { return int(x); }
inline int ceilOf(float x) {
  const int truncated = int(x);
  return truncated + int(float(truncated) < x);
}

constexpr float kInfinity = std::numeric_limits<float>::infinity();

// The pixels of one slice (a column, or a row) from `near` to `far` across it, each with its
// cover: the part of its length inside that range times `spanned`, the part of the slice's width
// covered, as an alpha 0..255 handed to `put(v, alpha)`; v runs over vFirst..vLast (vFirst >= 0).
// Returns the pixels covered, first..last (first > last if none). The ends are taken to 1/256 of
// a pixel and the rest is integer arithmetic: the float to integer conversions were most of a
// slice's cost.
template <typename Put>
std::pair<int, int> coverSlice(Put put, float near, float far, float spanned, int vFirst,
                               int vLast) {
  constexpr int kOne = 256;  // a pixel's length in fixed point
  const float low = float(vFirst), high = float(vLast + 1);
  const int from = int(std::clamp(near, low, high) * float(kOne) + 0.5f);
  const int to = int(std::clamp(far, low, high) * float(kOne) + 0.5f);
  const int first = from / kOne;
  const int last = (to - 1) / kOne;
  if (from >= to) return {first, first - 1};
  const int width = int(spanned * 255.f + 0.5f);  // the cover of a whole pixel
  const auto alpha = [width](int length) { return (length * width + kOne / 2) / kOne; };
  if (last == first) {
    put(first, alpha(to - from));
    return {first, last};
  }
  put(first, alpha((first + 1) * kOne - from));
  for (int v = first + 1; v < last; ++v) put(v, width);
  put(last, alpha(to - last * kOne));
  return {first, last};
}

// The cover the column-scanned strokes of one polyline give each pixel of the clip, column by
// column, gathered before any pixel is written; all zero between calls.
struct CoverBuffer {
  std::vector<uint8_t> alpha;             // column-major, the clip's height per column
  std::vector<std::pair<int, int>> rows;  // per column: the rows written, first > last if none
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

  thread_local CoverBuffer buffer;
  const int height = bottom - top + 1;
  const size_t columnCount = size_t(right - left + 1);
  if (buffer.alpha.size() < columnCount * size_t(height)) {
    buffer.alpha.assign(columnCount * size_t(height), 0);
  }
  if (buffer.rows.size() < columnCount) buffer.rows.resize(columnCount, {INT_MAX, INT_MIN});
  uint8_t* const alphaColumns = buffer.alpha.data();            // column u at (u - left) * height
  std::pair<int, int>* const rowsWritten = buffer.rows.data();  // column u at u - left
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
    const int firstSlice = floorOf(std::max(umin, float(uFirst)));
    const int lastSlice = ceilOf(std::min(umax, float(uLast + 1))) - 1;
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
        coverSlice(
            [&](int v, int alpha) {
              blend(reinterpret_cast<uint32_t*>(row) + v, premultiplied, alpha);
            },
            near, far, spanned, vFirst, vLast);
      }
      continue;
    }
    // A pixel takes the largest cover any stroke of the polyline gives it: where strokes overlap
    // (each joint, and everywhere in dense data) the line is as opaque as a single stroke, not
    // darker.
    touchedFirst = std::min(touchedFirst, firstSlice);
    touchedLast = std::max(touchedLast, lastSlice);
    for (int u = firstSlice; u <= lastSlice; ++u) {
      float near, far, spanned;
      if (!cross(u, near, far, spanned)) continue;
      uint8_t* const alphas = alphaColumns + size_t(u - left) * size_t(height);  // row v at v - top
      const auto [first, last] = coverSlice(
          [&](int v, int alpha) {
            uint8_t& cover = alphas[v - top];
            cover = std::max(cover, uint8_t(alpha));
          },
          near, far, spanned, top, bottom);
      if (first > last) continue;
      auto& rows = rowsWritten[u - left];
      rows.first = std::min(rows.first, first);
      rows.second = std::max(rows.second, last);
    }
  }

  for (int u = touchedFirst; u <= touchedLast; ++u) {
    auto& rows = rowsWritten[u - left];
    uint8_t* const alphas = alphaColumns + size_t(u - left) * size_t(height);  // row v at v - top
    uchar* const base = bits + qsizetype(u) * 4;
    for (int v = rows.first; v <= rows.second; ++v) {
      blend(reinterpret_cast<uint32_t*>(base + qsizetype(v) * stride), premultiplied,
            alphas[v - top]);
      alphas[v - top] = 0;
    }
    rows = {INT_MAX, INT_MIN};
  }
}

}  // namespace aerolux::live
