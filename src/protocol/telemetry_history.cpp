/*
 * Keeps samples in a ring: the vector grows to kCapacity, then each new entry replaces the oldest
 * and head_ moves on. Appending raises the revision alone, while clearing also takes a new
 * lineage, so a view can tell growth from replaced content.
 */
#include "telemetry_history.h"

#include <atomic>
#include <cmath>
#include <limits>

namespace aerolux {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace

const TelemetryHistory::Entry& TelemetryHistory::at(int index) const {
  // In a full ring with head_ at 5, index 0 is slot 5 and index 2999 is slot (5 + 2999) % 3000 =
  // 4.
  return entries_[(head_ + size_t(index)) % entries_.size()];
}

void TelemetryHistory::append(TelemetrySample sample, int64_t readAtMs) {
  // The numbers are parsed first because the sample's strings are moved away below.
  const auto vbus = telemetryNumber(sample.vbus);
  const auto vbat = telemetryNumber(sample.vbat);
  const auto ibat = telemetryNumber(sample.ibat);
  add(Entry{std::move(sample), vbus.value_or(kNaN), vbat.value_or(kNaN), ibat.value_or(kNaN),
            readAtMs});
}

void TelemetryHistory::append(TelemetrySample sample) {
  append(std::move(sample), QDateTime::currentMSecsSinceEpoch());
}

void TelemetryHistory::append(const TelemetryFrame& frame) {
  if (!frame.sample) return;
  add(Entry{*frame.sample, frame.numbers[2].value_or(kNaN), frame.numbers[3].value_or(kNaN),
            frame.numbers[4].value_or(kNaN), frame.readAt.toMSecsSinceEpoch()});
}

void TelemetryHistory::add(Entry entry) {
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
  // at() adds head_ even while the ring is part-filled, so it must restart at 0.
  head_ = 0;
  ++revision_;
  lineage_ = nextLineage();
}

uint64_t TelemetryHistory::nextLineage() {
  static std::atomic<uint64_t> next{1};
  // Only distinct values matter, not the order of other memory accesses, so relaxed is enough.
  return next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace aerolux
