#include "telemetry_history.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <limits>

namespace aerolux {

std::optional<double> parseDecimal(QStringView text) {
  text = text.trimmed();
  if (text.isEmpty() || text.size() > 64) return std::nullopt;
  char ascii[65] = {};
  qsizetype length = 0;
  for (QChar c : text) {
    const char16_t u = c.unicode();
    const bool allowed =
        (u >= '0' && u <= '9') || u == '.' || u == '-' || u == '+' || u == 'e' || u == 'E';
    if (!allowed) return std::nullopt;
    ascii[length++] = char(u);
  }
  const char* first = ascii;
  if (*first == '+') {
    ++first;  // from_chars takes no plus sign, and after one it would read "+-5" as -5
    if (first != ascii + length && *first == '-') return std::nullopt;
  }
  double value = 0;
  const auto [end, error] = std::from_chars(first, ascii + length, value);
  if (error != std::errc() || end != ascii + length || !std::isfinite(value)) return std::nullopt;
  return value;
}

const TelemetryHistory::Entry& TelemetryHistory::at(int index) const {
  return entries_[(head_ + size_t(index)) % entries_.size()];
}

void TelemetryHistory::append(TelemetrySample sample) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  Entry entry{std::move(sample), 0, 0, 0};
  entry.vbus = parseDecimal(entry.sample.vbus).value_or(kNaN);
  entry.vbat = parseDecimal(entry.sample.vbat).value_or(kNaN);
  entry.ibat = parseDecimal(entry.sample.ibat).value_or(kNaN);
  if (entries_.size() < size_t(kCapacity)) {
    entries_.push_back(std::move(entry));
  } else {
    entries_[head_] = std::move(entry);
    head_ = (head_ + 1) % entries_.size();
  }
  ++revision_;
}

void TelemetryHistory::clear() {
  entries_.clear();
  head_ = 0;
  ++revision_;
  lineage_ = nextLineage();
}

uint64_t TelemetryHistory::nextLineage() {
  static std::atomic<uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace aerolux
