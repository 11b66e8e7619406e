#pragma once

#include <QObject>

namespace aerolux {

// Ctrl-C (SIGINT) and SIGTERM as an event of the loop, for commands that run until stopped: the
// handler only writes a byte to a pipe, the loop reads it and emits interrupted(). A second
// signal ends the process at once (the handler is reset after the first).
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
  bool requested_ = false;
  bool catching_ = false;
};

}  // namespace aerolux
