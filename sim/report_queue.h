#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "stack_policy.h"

namespace aerolux::sim {

using Report = std::vector<uint8_t>;

// One open handle's input reports, oldest first, at most `bound` of them; which report a full
// queue loses is the stack's.
class ReportQueue {
 public:
  ReportQueue(size_t bound, WhenFull whenFull) : bound_(bound), whenFull_(whenFull) {}

  // False when the queue was full and a report was dropped (the new one or the oldest).
  bool push(Report report);
  // Of the reports numbered first..last about to be pushed in order, the ones that can still be
  // in the queue afterwards; the others need not be made. Empty when last < first.
  struct Range {
    int64_t first = 0;
    int64_t last = -1;
    int64_t count() const { return last - first + 1; }
  };
  Range survivorsOf(int64_t first, int64_t last) const;

  bool empty() const { return reports_.empty(); }
  size_t size() const { return reports_.size(); }
  Report pop();
  void clear() { reports_.clear(); }

 private:
  size_t bound_;
  WhenFull whenFull_;
  std::deque<Report> reports_;
};

}  // namespace aerolux::sim
