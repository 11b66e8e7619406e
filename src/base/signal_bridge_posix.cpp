/*
 * Turns SIGINT and SIGTERM into interrupted() on the Qt event loop: the handler writes a byte to a
 * pipe, and a notifier drains the pipe and emits.
 */
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>

#include "signal_bridge.h"

namespace aerolux {
namespace {

int pipeFds[2] = {-1, -1};

void onSignal(int) {
  const char byte = 1;
  // Async-signal-safe; a full pipe already holds a wake-up.
  [[maybe_unused]] const ssize_t ignored = ::write(pipeFds[1], &byte, 1);
}

}  // namespace

SignalBridge& SignalBridge::instance() {
  static SignalBridge bridge;
  return bridge;
}

void SignalBridge::catchSignals() {
  if (catching_) return;
  if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) return;  // Ctrl-C then ends the process
  catching_ = true;
  auto* notifier = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, this);
  connect(notifier, &QSocketNotifier::activated, this, [this] {
    char bytes[16];
    // The read end does not block, so this ends once the pipe is empty; bytes that piled up give a
    // single interrupted().
    while (::read(pipeFds[0], bytes, sizeof bytes) > 0) {
    }
    requested_ = true;
    emit interrupted();
  });
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  // SA_RESETHAND restores the default action after one delivery.
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

}  // namespace aerolux
