#include "cli_host.h"

#include "output.h"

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

void CliHost::curveExpanded(const QString& line) {
  // The window's console line; on the command line it would mix with the data on stdout.
  if (verbose_) output::note(line);
}

}  // namespace aerolux::cli
