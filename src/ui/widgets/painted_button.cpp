#include "painted_button.h"

#include <QKeyEvent>

#include "keyboard_conventions.h"
#include "theme.h"

namespace aerolux {

PaintedButton::PaintedButton(QWidget* parent) : QAbstractButton(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
}

bool PaintedButton::event(QEvent* event) {
  // Tab is taken before keyPressEvent, and with no other stop in the window it leaves the focus
  // where it is; it still says that the keyboard is in use.
  if (event->type() == QEvent::KeyPress && !keyboardFocus_) {
    keyboardFocus_ = true;
    update();
  }
  return QAbstractButton::event(event);
}

void PaintedButton::keyPressEvent(QKeyEvent* event) {
  keyboardFocus_ = true;
  if (isPressKey(*event)) {
    click();
    return;
  }
  QAbstractButton::keyPressEvent(event);
}

void PaintedButton::focusInEvent(QFocusEvent* event) {
  if (const auto keyboard = keyboardFocusAfter(*event)) keyboardFocus_ = *keyboard;
  QAbstractButton::focusInEvent(event);
  update();
}

void PaintedButton::focusOutEvent(QFocusEvent* event) {
  if (const auto keyboard = keyboardFocusAfter(*event)) keyboardFocus_ = *keyboard;
  QAbstractButton::focusOutEvent(event);
  update();
}

void PaintedButton::enterEvent(QEnterEvent* event) {
  QAbstractButton::enterEvent(event);
  update();
}

void PaintedButton::leaveEvent(QEvent* event) {
  QAbstractButton::leaveEvent(event);
  update();
}

double PaintedButton::stateLayerOpacity() const {
  if (!isEnabled()) return 0.0;
  if (isDown()) return theme::kPressOpacity;
  // Focus shows as a ring only: a tinted card would read as a selected one.
  if (underMouse()) return theme::kHoverOpacity;
  return 0.0;
}

}  // namespace aerolux
