#include "cli_host.h"

#include "output.h"
#include "signal_bridge.h"

namespace aerolux::cli {

void CliHost::finishLog() {
  if (hasTop_ && verbose_) output::note(top_);
  hasTop_ = false;
}

void CliHost::sendStarted(const QString& line) {
  finishLog();
  top_ = line;
  hasTop_ = true;
}

void CliHost::sendSucceeded(const QString& suffix) {
  if (hasTop_) top_ += suffix;
}

bool CliHost::holds(const DeviceHandle& device) const {
  (void)device;
  return stopSignal() == 0;
}

int stopSignal() {
  const SignalBridge& bridge = SignalBridge::instance();
  return bridge.requested() ? bridge.signalNumber() : 0;
}

void CliHost::curveExpanded(const QString& line) {
  // The window's console line; on the command line it would mix with the data on stdout.
  if (verbose_) output::note(line);
}

}  // namespace aerolux::cli
