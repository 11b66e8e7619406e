#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace aerolux {

// Keeps the rest of a double-click away from a window. When a click closes a dialog over the
// window, the second click of the same gesture would land on whatever lay under the dialog: a gear
// card that sends a command nobody asked for. While armed, mouse button events for the window's
// widgets at the place of that click (within the drag distance) are dropped; a click elsewhere,
// such as on the button that opens the dialog again, acts as always and ends the guard.
class ClickGuard : public QObject {
 public:
  // Guards the window that `inside` belongs to at the time of each event.
  explicit ClickGuard(QWidget* inside);
  ~ClickGuard() override;

  // Drops the window's mouse button events at `globalPosition` for the double-click interval
  // from now.
  void arm(QPoint globalPosition);
  bool isArmed() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void disarm();

  QPointer<QWidget> window_;
  QElapsedTimer armedAt_;
  QPoint position_;
  int durationMs_ = 0;
  bool installed_ = false;
};

}  // namespace aerolux
