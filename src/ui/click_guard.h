#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace aerolux {

// Keeps the mouse away from a window for a moment. When a click closes a dialog over the window,
// the rest of a double-click (and a quick second click) would land on whatever lay under the
// dialog: a gear card that sends a command nobody asked for. While armed, mouse button events for
// the window's widgets are dropped.
class ClickGuard : public QObject {
 public:
  // Guards the window that `inside` belongs to at the time of each event.
  explicit ClickGuard(QWidget* inside);
  ~ClickGuard() override;

  // Drops the window's mouse button events for the double-click interval from now.
  void arm();
  bool isArmed() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void disarm();

  QPointer<QWidget> window_;
  QElapsedTimer armedAt_;
  int durationMs_ = 0;
  bool installed_ = false;
};

}  // namespace aerolux
