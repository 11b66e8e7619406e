#pragma once

#include <QStringView>
#include <cstdint>
#include <optional>
#include <vector>

#include "telemetry_frame.h"

namespace aerolux {

// A decimal number as the fan writes one ("5.02", "-0.1", "12"); surrounding blanks are allowed,
// anything else (letters, zero bytes, NaN, infinities) is not a number.
std::optional<double> parseDecimal(QStringView text);

// The telemetry history: the newest kCapacity samples, oldest first, each with its three chart
// values parsed once when it arrives (NaN where the text is not a number).
class TelemetryHistory {
 public:
  static constexpr int kCapacity = 3000;

  struct Entry {
    TelemetrySample sample;
    double vbus;
    double vbat;
    double ibat;
  };

  int size() const { return int(entries_.size() < kCapacity ? entries_.size() : kCapacity); }
  bool isEmpty() const { return entries_.empty(); }
  const Entry& at(int index) const;  // 0 is the oldest
  const Entry& back() const { return at(size() - 1); }

  void append(TelemetrySample sample);
  void clear();

  // Counts every append since construction; a view can tell from it whether anything changed.
  uint64_t revision() const { return revision_; }

 private:
  std::vector<Entry> entries_;
  size_t head_ = 0;  // index of the oldest entry once the ring is full
  uint64_t revision_ = 0;
};

}  // namespace aerolux
