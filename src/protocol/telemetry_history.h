#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "telemetry_frame.h"

namespace aerolux {

// The telemetry history: the newest kCapacity samples, oldest first, each with its three chart
// values parsed once when it arrives (NaN where the text is not a number by telemetryNumber) and
// the time it was read.
class TelemetryHistory {
 public:
  static constexpr int kCapacity = 3000;

  TelemetryHistory() = default;
  // Copies and moves start lineages of their own (see lineage()); a moved-from history is empty.
  TelemetryHistory(const TelemetryHistory& other)
      : entries_(other.entries_), head_(other.head_), revision_(other.revision_) {}
  TelemetryHistory(TelemetryHistory&& other) noexcept
      : entries_(std::move(other.entries_)), head_(other.head_), revision_(other.revision_) {
    other.clear();
  }
  TelemetryHistory& operator=(const TelemetryHistory& other) {
    if (this != &other) assign(other.entries_, other.head_, other.revision_);
    return *this;
  }
  TelemetryHistory& operator=(TelemetryHistory&& other) noexcept {
    if (this != &other) {
      assign(std::move(other.entries_), other.head_, other.revision_);
      other.clear();
    }
    return *this;
  }

  struct Entry {
    TelemetrySample sample;
    double vbus;
    double vbat;
    double ibat;
    int64_t readAtMs;  // milliseconds since the epoch
  };

  int size() const { return int(entries_.size() < kCapacity ? entries_.size() : kCapacity); }
  bool isEmpty() const { return entries_.empty(); }
  const Entry& at(int index) const;  // 0 is the oldest
  const Entry& back() const { return at(size() - 1); }

  void append(TelemetrySample sample, int64_t readAtMs);
  // A sample read now.
  void append(TelemetrySample sample);
  // A frame's sample with the numbers and the read time the frame already holds; a frame without
  // a sample adds nothing.
  void append(const TelemetryFrame& frame);
  void clear();

  // Counts every append since construction; a view can tell from it whether anything changed.
  uint64_t revision() const { return revision_; }
  // Unique to this object's content since it was last emptied or replaced (construction, clear,
  // assignment): two moments with the same lineage differ only by the samples appended in between,
  // as many as their revisions differ by. No two histories share a lineage.
  uint64_t lineage() const { return lineage_; }

 private:
  std::vector<Entry> entries_;
  size_t head_ = 0;  // index of the oldest entry once the ring is full
  uint64_t revision_ = 0;
  uint64_t lineage_ = nextLineage();

  static uint64_t nextLineage();
  void add(Entry entry);
  template <typename Entries>
  void assign(Entries&& entries, size_t head, uint64_t revision) {
    entries_ = std::forward<Entries>(entries);
    head_ = head;
    revision_ = revision;
    lineage_ = nextLineage();
  }
};

}  // namespace aerolux
