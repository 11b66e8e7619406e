// The live chart's numbers: the input is lines of text as the fan's frames carry them (one byte
// per character). Every line goes through telemetryNumber; then consecutive lines make vbus, vbat
// and ibat of a small telemetry history, from which the chart's three series are derived, animated
// and reduced to pixel columns.
//
// References: telemetryNumber must accept exactly the texts of the number rule's grammar (zero
// bytes left out, no blanks) that strtod reads as finite, and give strtod's value; rounding a mean
// must give what printing it with printf("%.Nf") and reading the text back gives; every number
// shown must read back as itself.

#include <QString>
#include <QStringView>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "decimal_text.h"
#include "fuzz_check.h"
#include "live_series.h"
#include "telemetry_history.h"

namespace {

using aerolux::TelemetryHistory;
using aerolux::TelemetrySample;
namespace live = aerolux::live;

bool sameDouble(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return std::memcmp(&a, &b, sizeof a) == 0;  // also tells 0.0 from -0.0
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// [sign] (digits [. digits] | . digits) [(e|E) [sign] digits]: the decimal form of strtod, without
// its hexadecimal, infinity and NaN forms.
bool isPlainDecimal(std::string_view s) {
  size_t i = 0;
  const auto digits = [&] {
    const size_t start = i;
    while (i < s.size() && isDigit(s[i])) ++i;
    return i - start;
  };
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  size_t mantissa = digits();
  if (i < s.size() && s[i] == '.') {
    ++i;
    mantissa += digits();
  }
  if (mantissa == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  return i == s.size();
}

// -?D+(.D+)?([eE][+-]?D+)?: the number rule's grammar, stricter than strtod's.
bool isRuleNumber(std::string_view s) {
  size_t i = 0;
  const auto digits = [&] {
    const size_t start = i;
    while (i < s.size() && isDigit(s[i])) ++i;
    return i - start;
  };
  if (i < s.size() && s[i] == '-') ++i;
  if (digits() == 0) return false;
  if (i < s.size() && s[i] == '.') {
    ++i;
    if (digits() == 0) return false;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  return i == s.size();
}

void checkParse(const QString& text, std::optional<double> parsed) {
  // The zero bytes that pad a frame are no part of a value; nothing else is dropped.
  std::string core;
  bool ascii = true;
  for (const QChar c : text) {
    if (c.unicode() == 0) continue;
    if (c.unicode() > 0x7F) ascii = false;
    core += char(c.unicode());
  }
  const bool number = ascii && isRuleNumber(core);
  FUZZ_CHECK(!number || isPlainDecimal(core));

  errno = 0;
  const double reference = number ? std::strtod(core.c_str(), nullptr) : 0.0;
  const bool outOfRange = errno == ERANGE;

  if (parsed) {
    FUZZ_CHECK(number);
    FUZZ_CHECK(std::isfinite(*parsed));
    FUZZ_CHECK(sameDouble(*parsed, reference));
  } else {
    // Longer texts cannot come from a 64-byte frame, so the rule may refuse those; numbers too
    // large or too small for a double it refuses.
    FUZZ_CHECK(!number || outOfRange || core.size() > 64);
  }
}

double printedAndRead(double value, int decimals) {
  char text[512];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return std::strtod(text, nullptr);
}

void checkShown(double value) {
  if (!std::isfinite(value)) return;
  const QByteArray bytes = aerolux::shortestDecimal(value).toLatin1();
  FUZZ_CHECK(isPlainDecimal(std::string_view(bytes.constData(), size_t(bytes.size()))));
  FUZZ_CHECK(sameDouble(std::strtod(bytes.constData(), nullptr), value));
}

void checkRounding(double value) {
  for (int decimals = 0; decimals <= 6; ++decimals) {
    FUZZ_CHECK(sameDouble(live::roundToDecimals(value, decimals), printedAndRead(value, decimals)));
  }
  checkShown(value);
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// What the chart must plot for three parsed samples of one series, written from the rule: the
// mean, printed with the series' decimals and read back, then scaled.
std::optional<double> expectedPoint(double a, double b, double c, const live::SeriesStyle& style) {
  const double mean = (a + b + c) / 3;
  if (!std::isfinite(mean)) return std::nullopt;
  const double value = printedAndRead(mean, style.decimals) * style.scale;
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

void checkSeries(const TelemetryHistory& history, const std::vector<std::array<double, 3>>& values,
                 const live::SeriesSet& set) {
  const int points = history.size() / live::kSamplesPerPoint;
  for (const auto& series : set.series) FUZZ_CHECK(int(series.size()) == points);
  for (int k = 0; k < points; ++k) {
    for (size_t s = 0; s < live::kSeriesCount; ++s) {
      const size_t first = size_t(k) * live::kSamplesPerPoint;
      const auto expected = expectedPoint(values[first][s], values[first + 1][s],
                                          values[first + 2][s], live::kSeriesStyles[s]);
      const auto& actual = set.series[s][size_t(k)];
      FUZZ_CHECK(actual.has_value() == expected.has_value());
      if (actual) {
        FUZZ_CHECK(sameDouble(*actual, *expected));
        checkShown(*actual);
      }
    }
  }
}

// An animation from what is shown towards the target keeps the target's shape, starts where the
// common points are and ends exactly on the target.
void checkAnimation(const live::SeriesSet& shown, const live::SeriesSet& target) {
  live::SeriesSet start;
  live::animationStart(shown, target, start);
  live::SeriesSet frame;
  live::interpolate(start, target, 1.0, frame);
  FUZZ_CHECK(frame == target);
  live::interpolate(start, target, 0.5, frame);
  for (size_t s = 0; s < live::kSeriesCount; ++s) {
    FUZZ_CHECK(start.series[s].size() == target.series[s].size());
    FUZZ_CHECK(frame.series[s].size() == target.series[s].size());
    for (size_t k = 0; k < target.series[s].size(); ++k) {
      const auto& to = target.series[s][k];
      FUZZ_CHECK(start.series[s][k].has_value() == to.has_value());
      FUZZ_CHECK(frame.series[s][k].has_value() == to.has_value());
      if (!to) continue;
      const double from = *start.series[s][k];
      const double mid = *frame.series[s][k];
      // Both ends are finite, but their difference may not be: the line must still not vanish.
      if (std::isfinite(*to - from)) {
        FUZZ_CHECK(mid >= std::min(from, *to) && mid <= std::max(from, *to));
      }
    }
  }
}

// Every polyline point lands in or near the plot, and reducing to pixel columns loses no peak
// by more than a device pixel.
void checkPolylines(const live::SeriesSet& set) {
  for (const double ratio : {1.0, 2.0}) {
    const live::PlotMapping mapping{QRectF(30, 0, 340, 300), live::xRange(set.pointCount())};
    std::vector<QPointF> scratch;
    std::vector<QPolygonF> polylines;
    for (const auto& series : set.series) {
      live::buildPolylines(series, mapping, ratio, scratch, polylines);
      double lowest = INFINITY;
      double highest = -INFINITY;
      for (size_t k = 0; k < series.size(); ++k) {
        if (!series[k]) continue;
        const double y = mapping.map(double(k), *series[k]).y();
        lowest = std::min(lowest, y);
        highest = std::max(highest, y);
      }
      double shownLowest = INFINITY;
      double shownHighest = -INFINITY;
      for (const QPolygonF& polyline : polylines) {
        FUZZ_CHECK(!polyline.isEmpty());
        for (const QPointF& point : polyline) {
          FUZZ_CHECK(std::isfinite(point.x()) && std::isfinite(point.y()));
          shownLowest = std::min(shownLowest, point.y());
          shownHighest = std::max(shownHighest, point.y());
        }
      }
      FUZZ_CHECK(polylines.empty() == (lowest == INFINITY));
      if (polylines.empty()) continue;
      FUZZ_CHECK(shownLowest <= lowest + 1 / ratio);
      FUZZ_CHECK(shownHighest >= highest - 1 / ratio);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<QString> lines;
  const char* text = reinterpret_cast<const char*>(data);
  size_t start = 0;
  for (size_t i = 0; i <= size; ++i) {
    if (i < size && text[i] != '\n') continue;
    lines.push_back(QString::fromLatin1(text + start, qsizetype(i - start)));
    // Eight bytes are also taken as a double's bits, to reach values no short text spells.
    if (i - start == sizeof(double)) {
      double raw;
      std::memcpy(&raw, text + start, sizeof raw);
      checkRounding(raw);
    }
    start = i + 1;
  }

  std::vector<double> numbers;
  for (const QString& line : lines) {
    const std::optional<double> parsed = aerolux::telemetryNumber(line);
    checkParse(line, parsed);
    numbers.push_back(parsed.value_or(kNaN));
    if (parsed) checkRounding(*parsed);
  }

  TelemetryHistory history;
  std::vector<std::array<double, 3>> values;
  for (size_t i = 0; i + 3 <= lines.size(); i += 3) {
    history.append(TelemetrySample{QString(), QString(), lines[i], lines[i + 1], lines[i + 2]});
    values.push_back({numbers[i], numbers[i + 1], numbers[i + 2]});
  }
  FUZZ_CHECK(size_t(history.size()) == values.size());
  for (int i = 0; i < history.size(); ++i) {
    const auto& entry = history.at(i);
    FUZZ_CHECK(sameDouble(entry.vbus, values[size_t(i)][0]));
    FUZZ_CHECK(sameDouble(entry.vbat, values[size_t(i)][1]));
    FUZZ_CHECK(sameDouble(entry.ibat, values[size_t(i)][2]));
  }

  const live::SeriesSet full = live::deriveSeries(history);
  checkSeries(history, values, full);
  checkPolylines(full);

  // The chart reuses its buffers: deriving a shorter history into them must forget the rest.
  TelemetryHistory older;
  for (size_t i = 0; i < values.size() / 2; ++i) older.append(history.at(int(i)).sample);
  live::SeriesSet reused = full;
  live::deriveSeries(older, reused);
  FUZZ_CHECK(reused == live::deriveSeries(older));

  checkAnimation(reused, full);
  checkAnimation(full, reused);
  return 0;
}
