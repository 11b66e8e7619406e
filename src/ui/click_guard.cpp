/*
 * Watches the whole application's mouse button events after arm and swallows those that hit the
 * guarded window near the given point. The filter goes away with the timer, the first late button
 * event or a click elsewhere in the window, whichever comes first; installed_ keeps it from being
 * added twice.
 */
#include "click_guard.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QTimer>

namespace aerolux {

ClickGuard::ClickGuard(QWidget* inside) : QObject(inside), window_(inside) {}

ClickGuard::~ClickGuard() { disarm(); }

void ClickGuard::arm(QPoint globalPosition) {
  position_ = globalPosition;
  // The longest a second click of the same gesture can follow the first one.
  durationMs_ = QApplication::doubleClickInterval();
  armedAt_.start();
  if (!installed_) {
    qApp->installEventFilter(this);
    installed_ = true;
  }
  // If arm was called again in the meantime, the guard is still armed and this older timer leaves
  // the filter to the newer one.
  QTimer::singleShot(durationMs_ + 1, this, [this] {
    if (!isArmed()) disarm();
  });
}

bool ClickGuard::isArmed() const {
  return installed_ && armedAt_.isValid() && armedAt_.elapsed() <= durationMs_;
}

void ClickGuard::disarm() {
  if (!installed_) return;
  qApp->removeEventFilter(this);
  installed_ = false;
}

bool ClickGuard::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
      break;
    default:
      return false;
  }
  if (!isArmed()) {
    disarm();
    return false;
  }
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget || !window_ || widget->window() != window_->window()) return false;
  const QPoint at = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
  // With a drag distance of 10, an offset of (6, 3) is dropped and one of (6, 5) ends the guard.
  if ((at - position_).manhattanLength() <= QApplication::startDragDistance()) return true;
  disarm();  // a click of its own: the gesture is over
  return false;
}

}  // namespace aerolux
