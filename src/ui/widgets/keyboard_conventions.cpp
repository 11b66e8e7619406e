/*
 * Gives standard push and tool buttons Enter handling and a property that tells whether their
 * focus came by keyboard. An application-wide event filter sees key presses and focus arrivals
 * before the widgets do, updates the property and clicks on a press key. The two rules it applies,
 * isPressKey() and keyboardFocusAfter(), are shared with widgets that paint themselves.
 * Separately, setEnabledKeepingFocus() remembers in a property on the widget that it lost focus by
 * being disabled.
 */
#include "keyboard_conventions.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

#include "painted_button.h"

namespace aerolux {
namespace {

// Present only between disabling a focused widget and enabling it again through
// setEnabledKeepingFocus().
constexpr char kRegainFocusProperty[] = "aeroluxRegainFocus";

QAbstractButton* pushButton(QObject* object) {
  // Painted buttons draw their own focus and take Enter themselves.
  if (!object->isWidgetType() || qobject_cast<PaintedButton*>(object)) return nullptr;
  if (auto* button = qobject_cast<QPushButton*>(object)) return button;
  if (auto* button = qobject_cast<QToolButton*>(object)) return button;
  return nullptr;
}

// Check boxes show their focus by the same rule, drawn by the application's style.
QAbstractButton* focusMarked(QObject* object) {
  if (auto* box = qobject_cast<QCheckBox*>(object)) return box;
  return pushButton(object);
}

void markKeyboardFocus(QWidget* widget, bool keyboard) {
  const QVariant before = widget->property(kKeyboardFocusProperty);
  // A property that was never set is invalid and counts as a change, so the first event writes it
  // even when the value is false. Later equal values skip the costly repolish.
  if (before.isValid() && before.toBool() == keyboard) return;
  widget->setProperty(kKeyboardFocusProperty, keyboard);
  // Style sheet rules that ask for a property are matched again only on a new polish.
  widget->style()->unpolish(widget);
  widget->style()->polish(widget);
  widget->update();
}

class KeyboardConventions : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::FocusIn) return false;
    QAbstractButton* marked = focusMarked(watched);
    if (!marked) return false;
    if (type == QEvent::FocusIn) {
      if (const auto keyboard = keyboardFocusAfter(*static_cast<QFocusEvent*>(event))) {
        markKeyboardFocus(marked, *keyboard);
      }
      return false;
    }
    // Only key presses get this far. Any key marks the focus, check boxes included, but the click
    // below is for push and tool buttons.
    markKeyboardFocus(marked, true);
    QAbstractButton* button = pushButton(watched);
    if (!button) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (isPressKey(*key) && button->isEnabled()) {
      button->click();
      // Consumes the key press, so it is not handled a second time by the button or its parents.
      return true;
    }
    return false;
  }
};

}  // namespace

bool isPressKey(const QKeyEvent& event) {
  if (event.isAutoRepeat()) return false;
  const Qt::KeyboardModifiers others = event.modifiers() & ~Qt::KeypadModifier;
  return others == Qt::NoModifier &&
         (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter);
}

std::optional<bool> keyboardFocusAfter(const QFocusEvent& event) {
  switch (event.reason()) {
    case Qt::ActiveWindowFocusReason:
    case Qt::PopupFocusReason:
      return std::nullopt;
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
      // The same rule serves arriving and leaving focus: Tab into a widget gives true, Tab out of
      // it gives false.
      return event.gotFocus();
    default:
      return false;
  }
}

void installKeyboardConventions(QApplication& app) {
  static KeyboardConventions* installed = nullptr;
  if (installed) return;
  installed = new KeyboardConventions(&app);
  app.installEventFilter(installed);
}

void setEnabledKeepingFocus(QWidget* widget, bool enabled) {
  // The attribute is the opposite of `enabled`, so unequal values mean the widget is already in
  // the wanted state.
  if (widget->testAttribute(Qt::WA_Disabled) != enabled) return;
  if (!enabled) {
    if (widget->hasFocus()) {
      widget->setProperty(kRegainFocusProperty, true);
      // Has to happen before setEnabled(false): once the focus is gone, Qt has none to pass on.
      widget->clearFocus();
    }
    widget->setEnabled(false);
    return;
  }
  widget->setEnabled(true);
  if (widget->property(kRegainFocusProperty).toBool()) {
    // An invalid QVariant removes the property, so the claim is used up even if the focus is not
    // taken back below.
    widget->setProperty(kRegainFocusProperty, QVariant());
    if (!widget->window()->focusWidget() && widget->isVisible()) {
      // As if the window came back: the button keeps the focus look it had.
      widget->setFocus(Qt::ActiveWindowFocusReason);
    }
  }
}

}  // namespace aerolux
