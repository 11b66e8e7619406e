/*
 * Keeps pages as child widgets and fades between two of them with a single animation.
 * setCurrentIndex() records the new page, prepares both opacities and starts the animation;
 * applyProgress() sets the opacities at each step, and finishTransition() removes the effects and
 * hides the old page. outgoing_ is set just while a fade is under way.
 */
#include "page_stack.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <algorithm>

namespace aerolux {

PageStack::PageStack(QWidget* parent) : QWidget(parent) {
  animation_.setDuration(kTransitionMs);
  // The animation itself runs linearly from 0 to 1; the easing is applied in applyProgress(),
  // separately for each half.
  animation_.setStartValue(0.0);
  animation_.setEndValue(1.0);
  connect(&animation_, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& value) { applyProgress(value.toDouble()); });
  connect(&animation_, &QVariantAnimation::finished, this, &PageStack::finishTransition);
}

PageStack::~PageStack() {
  QObject::disconnect(&animation_, nullptr, this, nullptr);
  animation_.stop();
}

void PageStack::setPage(int index, QWidget* page) {
  Q_ASSERT(index >= 0 && index <= count());
  page->setParent(this);
  layoutPage(page);
  if (index == count()) {
    pages_.append(page);
  } else {
    QWidget* old = pages_[index];
    pages_[index] = page;
    // A page replaced while it fades out is forgotten here, so the rest of the transition runs
    // without it.
    if (old == outgoing_) outgoing_ = nullptr;
    delete old;
  }
  page->setVisible(index == current_);
  updateGeometry();
}

bool PageStack::isTransitionRunning() const {
  return animation_.state() == QAbstractAnimation::Running;
}

void PageStack::setCurrentIndex(int index) {
  if (index == current_ || index < 0 || index >= count()) return;
  const int previous = current_;
  current_ = index;
  QWidget* incoming = pages_[index];

  // A transition still running ends where it is heading before the next one starts.
  if (isTransitionRunning()) {
    animation_.stop();
    // An early stop() does not emit finished(), hence the direct call. current_ already names the
    // new page, so this hides the older outgoing page and shows the new one, whose opacity is then
    // set to 0 below.
    finishTransition();
  }
  if (previous < 0 || !isVisible()) {
    for (QWidget* page : std::as_const(pages_)) page->setVisible(page == incoming);
    return;
  }
  outgoing_ = pages_[previous];
  layoutPage(incoming);
  setOpacity(incoming, 0.0);
  incoming->show();
  setOpacity(outgoing_, 1.0);
  // The outgoing page lies on top during the first half, while the incoming one is still
  // transparent.
  outgoing_->raise();
  animation_.start();
}

void PageStack::applyProgress(double t) {
  static const QEasingCurve ease(QEasingCurve::InOutCubic);
  QWidget* incoming = pages_.value(current_);
  // Doubling t gives each half its own run from 0 to 1: at t = 0.25 the outgoing page is at 0.5
  // and the incoming one at 0; at t = 0.75 they are at 0 and 0.5.
  if (outgoing_) setOpacity(outgoing_, 1.0 - ease.valueForProgress(std::min(1.0, t * 2)));
  if (incoming) setOpacity(incoming, ease.valueForProgress(std::max(0.0, t * 2 - 1)));
  if (t >= 0.5 && incoming) incoming->raise();
}

void PageStack::finishTransition() {
  if (outgoing_) {
    outgoing_->hide();
    // Removing the effect also deletes it, so a page at rest is painted directly.
    outgoing_->setGraphicsEffect(nullptr);
    outgoing_ = nullptr;
  }
  if (QWidget* incoming = pages_.value(current_)) {
    incoming->setGraphicsEffect(nullptr);
    incoming->show();
    incoming->raise();
  }
}

// Reuses the page's opacity effect if it has one, so a fade creates one effect per page and not
// one per step.
void PageStack::setOpacity(QWidget* page, double opacity) {
  auto* effect = qobject_cast<QGraphicsOpacityEffect*>(page->graphicsEffect());
  if (!effect) {
    effect = new QGraphicsOpacityEffect(page);
    page->setGraphicsEffect(effect);
  }
  effect->setOpacity(opacity);
}

void PageStack::layoutPage(QWidget* page) {
  // Each page fills the area; a page with a maximum size is centred in it.
  const QSize size = rect().size().boundedTo(page->maximumSize()).expandedTo(page->minimumSize());
  QRect geometry(QPoint(0, 0), size);
  // In an area 1000 px wide, a page limited to 800 starts at about x = 100. The minimum size is
  // applied last and wins, so in a smaller area the page extends beyond the edges.
  geometry.moveCenter(rect().center());
  page->setGeometry(geometry);
}

void PageStack::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Hidden pages are laid out too, so they already fit when they are shown.
  for (QWidget* page : std::as_const(pages_)) layoutPage(page);
}

QSize PageStack::sizeHint() const {
  // Takes the largest width and height over all pages, hidden ones included, so switching does not
  // change the hint: 600 by 400 and 500 by 700 give 600 by 700.
  QSize hint(0, 0);
  for (const QWidget* page : pages_) hint = hint.expandedTo(page->sizeHint());
  return hint;
}

QSize PageStack::minimumSizeHint() const {
  QSize hint(0, 0);
  for (const QWidget* page : pages_) hint = hint.expandedTo(page->minimumSizeHint());
  return hint;
}

}  // namespace aerolux
