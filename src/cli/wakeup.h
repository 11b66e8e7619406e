#pragma once

#include <QCoro/QCoroSignal>
#include <QObject>

namespace aerolux::cli {

// Something a command's coroutine waits for: whatever changed calls wake(), and the coroutine,
// which looks at its state before every wait, goes on. One thread, so nothing is missed between
// the look and the wait.
class Wakeup : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  void wake() { emit woke(); }
  auto next() { return qCoro(this, &Wakeup::woke); }

 signals:
  void woke();
};

}  // namespace aerolux::cli
