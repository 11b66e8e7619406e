/*
 * Keeps reports in arrival order up to a bound, and works out in advance which of a numbered run
 * would outlast a series of pushes, by the same rule for a full queue.
 */
#include "report_queue.h"

#include <algorithm>

namespace aerolux::sim {

bool ReportQueue::push(Report report) {
  if (reports_.size() >= bound_) {
    if (whenFull_ == WhenFull::kDropNewest) return false;
    reports_.pop_front();
    reports_.push_back(std::move(report));
    return false;
  }
  reports_.push_back(std::move(report));
  return true;
}

ReportQueue::Range ReportQueue::survivorsOf(int64_t first, int64_t last) const {
  const auto bound = int64_t(bound_);
  // With bound 4, 3 reports queued and frames 10 to 15 coming, drop-oldest keeps 12 to 15 whatever
  // is queued, while drop-newest has room for frame 10 only.
  if (whenFull_ == WhenFull::kDropOldest) return {std::max(first, last - bound + 1), last};
  const int64_t room = std::max<int64_t>(0, bound - int64_t(reports_.size()));
  return {first, std::min(last, first + room - 1)};
}

// The queue must not be empty.
Report ReportQueue::pop() {
  Report report = std::move(reports_.front());
  reports_.pop_front();
  return report;
}

}  // namespace aerolux::sim
