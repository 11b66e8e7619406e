/*
 * Carries up to four optional colours for one curve type as a value that can be compared and
 * hashed; the painter looks it up by type in the theme's style map and fills each gap itself.
 */
#pragma once

#include <QColor>
#include <cstddef>
#include <optional>

#include "value_hash.h"

namespace aerolux {

// The colours of one curve. A colour left unset is derived by the painter from the point colour
// (or the default blue).
template <typename E>
class CoordinatesStyle {
 public:
  explicit CoordinatesStyle(E type, std::optional<QColor> pointColor = std::nullopt,
                            std::optional<QColor> tapAreaColor = std::nullopt,
                            std::optional<QColor> lineColor = std::nullopt,
                            std::optional<QColor> fillAreaColor = std::nullopt)
      : _type(type),
        _pointColor(std::move(pointColor)),
        _tapAreaColor(std::move(tapAreaColor)),
        _lineColor(std::move(lineColor)),
        _fillAreaColor(std::move(fillAreaColor)) {}

  E type() const { return _type; }
  const std::optional<QColor>& pointColor() const { return _pointColor; }
  // When unset, the painter takes the point colour at an opacity factor of 0.2 here and 0.5 for
  // the fill area, while the line takes the point colour unchanged.
  const std::optional<QColor>& tapAreaColor() const { return _tapAreaColor; }
  const std::optional<QColor>& lineColor() const { return _lineColor; }
  const std::optional<QColor>& fillAreaColor() const { return _fillAreaColor; }

  friend bool operator==(const CoordinatesStyle& a, const CoordinatesStyle& b) {
    return a._type == b._type && a._pointColor == b._pointColor &&
           a._tapAreaColor == b._tapAreaColor && a._lineColor == b._lineColor &&
           a._fillAreaColor == b._fillAreaColor;
  }

  // Each field is hashed with the previous result as its seed, so the role of a colour counts and
  // not just its value. The fields must stay those that operator== compares, or equal styles could
  // hash differently.
  friend size_t qHash(const CoordinatesStyle& s, size_t seed = 0) noexcept {
    size_t h = detail::hashEnum(s._type, seed);
    h = detail::hashOptionalColor(s._pointColor, h);
    h = detail::hashOptionalColor(s._tapAreaColor, h);
    h = detail::hashOptionalColor(s._lineColor, h);
    return detail::hashOptionalColor(s._fillAreaColor, h);
  }

 private:
  E _type;
  std::optional<QColor> _pointColor;
  std::optional<QColor> _tapAreaColor;
  std::optional<QColor> _lineColor;
  std::optional<QColor> _fillAreaColor;
};

}  // namespace aerolux
