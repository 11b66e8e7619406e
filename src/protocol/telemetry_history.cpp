#include "telemetry_history.h"

#include <atomic>
#include <cmath>
#include <limits>

namespace aerolux {

const TelemetryHistory::Entry& TelemetryHistory::at(int index) const {
  return entries_[(head_ + size_t(index)) % entries_.size()];
}

void TelemetryHistory::append(TelemetrySample sample) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  Entry entry{std::move(sample), 0, 0, 0};
  entry.vbus = telemetryNumber(entry.sample.vbus).value_or(kNaN);
  entry.vbat = telemetryNumber(entry.sample.vbat).value_or(kNaN);
  entry.ibat = telemetryNumber(entry.sample.ibat).value_or(kNaN);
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
