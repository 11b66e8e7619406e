#pragma once

#include <QObject>

namespace aerolux {

// Ctrl-C (SIGINT) and SIGTERM, on Windows the console's Ctrl-C and Ctrl-Break, as an event of the
// loop, for commands that run until stopped: the handler only hands the event to the loop, which
// emits interrupted(). A second signal ends the process at once.
class SignalBridge : public QObject {
  Q_OBJECT

 public:
  static SignalBridge& instance();
  // Catches SIGINT and SIGTERM from now on.
  void catchSignals();
  bool requested() const { return requested_; }

 signals:
  void interrupted();

 private:
  Q_INVOKABLE void deliver();

  bool requested_ = false;
  bool catching_ = false;
};

}  // namespace aerolux
