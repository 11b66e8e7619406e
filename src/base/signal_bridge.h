#pragma once

#include <QObject>

namespace aerolux {

// The operating system's "please stop" as an event of the loop, for the window and for commands
// that run until stopped: SIGINT, SIGTERM and SIGHUP (Ctrl-C, kill, a logout or a closed terminal);
// on Windows the console's Ctrl-C and Ctrl-Break, and its window being closed. The handler only
// hands the event to the loop, which emits interrupted(). A second signal ends the process at once.
class SignalBridge : public QObject {
  Q_OBJECT

 public:
  static SignalBridge& instance();
  // Catches those signals from now on; once one was delivered, a call catches the next again.
  // A SIGHUP that was ignored when the program started (nohup) stays ignored.
  void catchSignals();
  // Whether one was delivered since the last catchSignals().
  bool requested() const { return requested_; }
  // The number of the first signal delivered since then (SIGTERM), 0 before one. On Windows
  // Ctrl-C and Ctrl-Break count as SIGINT, a closed console window and the session's end as
  // SIGTERM.
  int signalNumber() const { return signal_; }

 signals:
  void interrupted();

 private:
  Q_INVOKABLE void deliver(int number);

  bool requested_ = false;
  int signal_ = 0;
  bool catching_ = false;
};

}  // namespace aerolux
