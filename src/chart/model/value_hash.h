#pragma once

// Small helpers shared by the chart's value records: exact double comparison (so NaN is never
// equal, not even to itself) and hashing of curve-type enums, colours and optionals in a way that
// stays consistent with that equality.

#include <QColor>
#include <QHashFunctions>
#include <QPointF>
#include <QRgba64>
#include <cstddef>
#include <optional>
#include <type_traits>

namespace aerolux::detail {

template <typename E>
size_t hashEnum(E e, size_t seed = 0) noexcept {
  static_assert(std::is_enum_v<E>);
  return qHash(static_cast<std::underlying_type_t<E>>(e), seed);
}

// QPointF's own operator== is fuzzy, which no hash can follow; the records compare exactly.
inline bool samePoint(const QPointF& a, const QPointF& b) noexcept {
  return a.x() == b.x() && a.y() == b.y();
}

inline size_t hashPoint(const QPointF& p, size_t seed = 0) noexcept {
  return qHashMulti(seed, p.x(), p.y());
}

// Equal colours have equal validity and equal 16-bit RGBA, so hashing those two agrees with
// QColor's equality (which also compares the colour model).
inline size_t hashColor(const QColor& c, size_t seed = 0) noexcept {
  return qHashMulti(seed, c.isValid(), quint64(c.rgba64()));
}

inline size_t hashOptionalColor(const std::optional<QColor>& c, size_t seed = 0) noexcept {
  return c ? hashColor(*c, qHash(1, seed)) : qHash(0, seed);
}

}  // namespace aerolux::detail
