#pragma once

#include <QCoro/QCoroSignal>
#include <QObject>

namespace aerolux::cli {

// Something a command's coroutine waits for: whatever changed calls wake(), and the coroutine,
// which looks at its state before every wait, goes on. One thread, so nothing is missed between
// the look and the wait.
//
// The coroutine resumes in a later loop step, never inside wake(): wake() is called from inside
// the discovery's and the telemetry feed's own callbacks, and the coroutine may destroy those
// objects as soon as it runs on.
class Wakeup : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  void wake() {
    if (pending_) return;
    pending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
          pending_ = false;
          emit woke();
        },
        Qt::QueuedConnection);
  }
  auto next() { return qCoro(this, &Wakeup::woke); }

 signals:
  void woke();

 private:
  bool pending_ = false;
};

}  // namespace aerolux::cli
