#pragma once

#include <optional>

class QApplication;
class QFocusEvent;
class QKeyEvent;
class QWidget;

namespace aerolux {

// What keyboard users of Windows and KDE desktops expect of push buttons, for every QPushButton
// and QToolButton of the application (the painted buttons do the same on their own):
// - Enter and Return press the focused button, as Space does;
// - the focus look of the style sheet shows only for focus that came by the keyboard (Tab, a
//   key pressed on the button), not after a click: such buttons carry the property
//   keyboardFocus, which the style sheet's focus rules ask for. Check boxes carry it too, for the
//   application's style, which draws their focus.
void installKeyboardConventions(QApplication& app);

// Whether `event` presses a focused button: Return, or Enter from the main block or the keypad
// (which comes with Qt::KeypadModifier), with no other modifier and not repeated.
bool isPressKey(const QKeyEvent& event);

// The name of that property.
inline constexpr char kKeyboardFocusProperty[] = "keyboardFocus";

// Whether a widget shows the focus look after `event`: true for focus that came by the keyboard
// (Tab, Backtab, a shortcut), false for any other focus and for focus that left; none when the
// window lost or regained activation (a dialog over it opened or closed), where the focus stays
// with the widget and so does the way it came there. A key pressed on the widget counts as the
// keyboard too.
std::optional<bool> keyboardFocusAfter(const QFocusEvent& event);

// Enables or disables `widget`. Qt moves the focus of a widget that is disabled to the next one
// in the chain, where the next arrow key would change a slider nobody meant to touch: here the
// window keeps no focus instead, and the widget takes it back, the way it had it, when it is
// enabled again and nothing else took the focus meanwhile.
void setEnabledKeepingFocus(QWidget* widget, bool enabled);

}  // namespace aerolux
