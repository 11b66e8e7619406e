#pragma once

#include <QCoro/QCoroTask>
#include <chrono>
#include <optional>

#include "command.h"

namespace aerolux::cli {

// A fan sends several frames a second; one that has sent no sample for this long, at the start or
// later, is not working.
inline constexpr std::chrono::milliseconds kSampleWithin{3000};

struct StreamLimits {
  std::optional<int> count;                         // stop after this many samples
  std::optional<std::chrono::milliseconds> length;  // stop after this long
  std::chrono::milliseconds sampleWithin;           // a fan without a sample this long is a failure
  bool untilInterrupted = false;                    // Ctrl-C ends it with status 0
};

// Chooses and opens the fan, prints its samples in the chosen format as they come, one line each,
// and closes the fan. Ends with status 0 at the limit, on Ctrl-C or when standard output is
// closed; a fan that sends no sample for kSampleWithin (at the start or later) or whose stream
// fails is a device failure.
QCoro::Task<int> streamSamples(const Invocation& call, StreamLimits limits);

}  // namespace aerolux::cli
