#include "page_host.h"

#include "command_sender.h"
#include "fan_memory.h"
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

namespace aerolux {

QCoro::Task<> sendToPage(HomeStore* page, CommandHost* host, DeviceHandle device,
                         FanCommand command) {
  // The fan the command goes to, whatever the page holds by the time it was written.
  const QString serial = page->state().deviceSn;
  co_await send(host, device, command);
  FanMemory::commandWritten(serial, command);
}

QCoro::Task<UploadOutcome> uploadToPage(HomeStore* page, CurveHost* host, DeviceHandle device) {
  const QString serial = page->state().deviceSn;
  // The curve as it is sent: the page's fields may change while the upload runs.
  CurveFile sent;
  sent.points = host->curveValues();
  sent.cycleSeconds = host->timeCycle();
  sent.pointsPerGroup = host->pointsPerGroup();
  const UploadOutcome outcome = co_await sendCurve(host, device);
  if (outcome.succeeded()) {
    FanMemory::rememberUploadedCurve(serial, sent);
  } else if (outcome.written > 0 || !outcome.firstFailure.isEmpty()) {
    // Part of the curve may have been written over the one the fan held: it holds none we know.
    FanMemory::forgetUploadedCurve(serial);
  }
  co_return outcome;
}

}  // namespace aerolux
