#include "page_host.h"

#include "home_store.h"

namespace aerolux {

PageHost::PageHost(HomeStore* page, bool safelyCtrl, std::optional<CurveFile> curve)
    : page_(page), safe_(safelyCtrl), curve_(std::move(curve)) {}

QStringList PageHost::log() const {
  return expanded_.isEmpty() ? lines_ : QStringList{expanded_} + lines_;
}

bool PageHost::holds(const DeviceHandle& device) const { return page_ && page_->holds(device); }

bool PageHost::waitsFor(const DeviceHandle& device) const {
  return page_ && page_->waitsFor(device);
}

void PageHost::sendStarted(const QString& line) {
  lines_ << line;
  if (page_) page_->sendStarted(line);
}

void PageHost::sendSucceeded(const QString& suffix) {
  // The log marks whatever line is newest, as the page's own does.
  if (!lines_.isEmpty()) lines_.last() += suffix;
  if (page_) page_->sendSucceeded(suffix);
}

QList<double> PageHost::curveValues() const {
  if (curve_) return curve_->points;
  return page_ ? page_->curveValues() : QList<double>();
}

int PageHost::pointsPerGroup() const {
  if (curve_) return curve_->pointsPerGroup;
  return page_ ? page_->pointsPerGroup() : FanLimits::kDefaultPointsPerGroup;
}

int PageHost::timeCycle() const {
  if (curve_) return curve_->cycleSeconds;
  return page_ ? page_->timeCycle() : FanLimits::kDefaultCycleSeconds;
}

void PageHost::curveUploadFinished() {
  if (page_) page_->curveUploadFinished();
}

void PageHost::curveExpanded(const QString& line) {
  expanded_ = line;
  if (page_) {
    page_->curveExpanded(line);
  } else {
    CurveHost::curveExpanded(line);
  }
}

}  // namespace aerolux
