#include "notice_pacer.h"

namespace aerolux {

NoticePacer::NoticePacer(int periodMs, Show show, QObject* parent)
    : QObject(parent), periodMs_(periodMs), show_(std::move(show)) {
  later_.setSingleShot(true);
  // A coarse timer may fire a little early, which would make the period shorter than it says.
  later_.setTimerType(Qt::PreciseTimer);
  connect(&later_, &QTimer::timeout, this, &NoticePacer::showPending);
}

void NoticePacer::post(const QString& title, const QString& text, bool warning) {
  pending_ = Notice{title, text, warning};
  if (!sinceShown_.isValid() || sinceShown_.elapsed() >= periodMs_) {
    showPending();
  } else if (!later_.isActive()) {
    later_.start(int(periodMs_ - sinceShown_.elapsed()));
  }
}

void NoticePacer::showPending() {
  if (!pending_) return;
  const Notice notice = *std::exchange(pending_, std::nullopt);
  sinceShown_.start();
  show_(notice.title, notice.text, notice.warning);
}

}  // namespace aerolux
