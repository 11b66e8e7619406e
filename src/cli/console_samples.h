#pragma once

#include <QString>
#include <deque>

#include "console_link.h"
#include "telemetry_frame.h"
#include "wakeup.h"

namespace aerolux::cli {

// The console's samples of the fan it holds, taken one by one as from the fan itself
// (TelemetryTap): each line of the console carries the frame's bytes and read time, parsed here
// again, so that what is printed is what a direct run prints. The answer to the request is read
// here too: a refusal ends the stream as the fan's failure would, and a console that says nothing
// is a fan that sends nothing.
class ConsoleSamples {
 public:
  explicit ConsoleSamples(ConsoleLink& link) : link_(link) {}

  bool hasSample();
  TelemetryFrame take();
  // Set once the console has ended the stream (its failure line) or the link has ended.
  const QString& failure();
  Wakeup& wakeup() { return link_.wakeup(); }
  void cancel() {}

 private:
  void readReplies();

  ConsoleLink& link_;
  std::deque<TelemetryFrame> samples_;
  QString failure_;
};

}  // namespace aerolux::cli
