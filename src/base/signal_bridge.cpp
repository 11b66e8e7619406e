#include "signal_bridge.h"

// The operating system's "please stop" as an event of the loop. The handler does nothing but
// hand the event over: on POSIX it writes a byte to a pipe that the loop watches; on Windows the
// console control handler, which the system runs on a thread of its own, queues a call to the
// loop's thread.

#if defined(_WIN32)
#include <windows.h>

#include <QMetaObject>
#include <atomic>
#include <csignal>
#else
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>
#endif

namespace aerolux {

#if defined(_WIN32)

namespace {

std::atomic<bool> signalled{false};

// The system ends the process as soon as the handler returns from a closed console window (and
// from a shutdown, which reaches only services); until then the process runs on. So for these the
// handler, on a thread the system started for it, waits while the loop finishes its work and the
// program exits; the system's own time limit of a few seconds still ends a program that hangs.
constexpr DWORD kClosingWaitMs = 20'000;

BOOL WINAPI onConsoleEvent(DWORD event) {
  const bool closing = event == CTRL_CLOSE_EVENT || event == CTRL_SHUTDOWN_EVENT;
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && !closing) return FALSE;
  // A second one ends the process at once, as the reset POSIX handler does.
  if (signalled.exchange(true)) return FALSE;
  // Ctrl-C and Ctrl-Break ask as SIGINT does; a closed console or the session's end as SIGTERM.
  const int number = closing ? SIGTERM : SIGINT;
  QMetaObject::invokeMethod(&SignalBridge::instance(), "deliver", Qt::QueuedConnection,
                            Q_ARG(int, number));
  if (closing) Sleep(kClosingWaitMs);
  return TRUE;
}

}  // namespace

void SignalBridge::catchSignals() {
  signalled = false;
  requested_ = false;
  signal_ = 0;
  if (catching_) return;
  catching_ = SetConsoleCtrlHandler(onConsoleEvent, TRUE) != 0;
}

#else

namespace {

int pipeFds[2] = {-1, -1};

void onSignal(int number) {
  const char byte = char(number);
  // Async-signal-safe; a full pipe already holds a wake-up.
  [[maybe_unused]] const ssize_t ignored = ::write(pipeFds[1], &byte, 1);
}

}  // namespace

void SignalBridge::catchSignals() {
  requested_ = false;
  signal_ = 0;
  if (!catching_) {
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) return;  // a signal then ends the process
    catching_ = true;
    auto* notifier = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] {
      char bytes[16];
      int first = 0;
      for (ssize_t got; (got = ::read(pipeFds[0], bytes, sizeof bytes)) > 0;) {
        if (first == 0) first = static_cast<unsigned char>(bytes[0]);
      }
      if (first != 0) deliver(first);
    });
  }
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction previous {};
    sigaction(signal, nullptr, &previous);
    // nohup leaves SIGHUP ignored for a program that is meant to outlive its terminal.
    if (signal == SIGHUP && previous.sa_handler == SIG_IGN) continue;
    sigaction(signal, &action, nullptr);
  }
}

#endif

SignalBridge& SignalBridge::instance() {
  static SignalBridge bridge;
  return bridge;
}

void SignalBridge::deliver(int number) {
  if (!requested_) signal_ = number;
  requested_ = true;
  emit interrupted();
}

}  // namespace aerolux
