#pragma once

#include <QList>
#include <cstddef>
#include <map>
#include <optional>

#include "model/coordinates_style.h"

namespace aerolux {

// The chart-wide appearance: colours per curve and the smoothing of the curve line. Everything
// else the painter draws uses fixed values, so nothing else is configurable here.
template <typename E>
class SlidableLineChartThemeData {
 public:
  using StyleMap = std::map<E, CoordinatesStyle<E>>;

  // smooth <= 0 draws straight segments, > 0 a smoothed curve.
  explicit SlidableLineChartThemeData(QList<CoordinatesStyle<E>> coordinatesStyleList = {},
                                      double smooth = 0.0)
      : _coordinatesStyleList(std::move(coordinatesStyleList)), _smooth(smooth) {}

  const QList<CoordinatesStyle<E>>& coordinatesStyleList() const { return _coordinatesStyleList; }
  double smooth() const { return _smooth; }

  // None for an empty list; otherwise a later style replaces an earlier one of the same type.
  std::optional<StyleMap> coordinatesStyleMap() const {
    if (_coordinatesStyleList.isEmpty()) return std::nullopt;
    StyleMap map;
    for (const CoordinatesStyle<E>& style : _coordinatesStyleList) {
      map.insert_or_assign(style.type(), style);
    }
    return map;
  }

  friend bool operator==(const SlidableLineChartThemeData& a, const SlidableLineChartThemeData& b) {
    if (a._coordinatesStyleList.size() != b._coordinatesStyleList.size()) return false;
    for (qsizetype i = 0; i < a._coordinatesStyleList.size(); ++i) {
      if (!(a._coordinatesStyleList[i] == b._coordinatesStyleList[i])) return false;
    }
    return a._smooth == b._smooth;
  }

  friend size_t qHash(const SlidableLineChartThemeData& d, size_t seed = 0) noexcept {
    size_t h = qHashRange(d._coordinatesStyleList.cbegin(), d._coordinatesStyleList.cend(), seed);
    return qHash(d._smooth, h);
  }

 private:
  QList<CoordinatesStyle<E>> _coordinatesStyleList;
  double _smooth;
};

}  // namespace aerolux
