#pragma once

#include <QAbstractButton>

namespace aerolux {

// Base of the painted, pressable widgets: mouse, Space, Enter and Return click; hover, press and
// keyboard focus are tracked for the state layer and the focus ring.
//
// A checkable painted button never flips itself: its checked state is set by whoever renders it
// from the page state, and a click only reports the wish (clicked()).
class PaintedButton : public QAbstractButton {
  Q_OBJECT

 public:
  explicit PaintedButton(QWidget* parent = nullptr);

 protected:
  void nextCheckState() override {}
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

  // Focus shown only when it came from the keyboard, as pointer users do not need it.
  bool showsFocus() const { return hasFocus() && keyboardFocus_; }
  // Opacity of the state layer for hover and press, 0 otherwise.
  double stateLayerOpacity() const;

 private:
  bool keyboardFocus_ = false;
};

}  // namespace aerolux
