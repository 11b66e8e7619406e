#include "console_samples.h"

#include "link_verbs.h"

namespace aerolux::cli {
namespace {

bool carriesSample(const link::Reply& reply) {
  return reply.result.contains(QLatin1String("sample"));
}

}  // namespace

void ConsoleSamples::readReplies() {
  while (failure_.isEmpty() && link_.hasReply()) {
    const link::Reply reply = link_.take();
    if (!reply.ok) {
      failure_ = reply.error;
      break;
    }
    // The answer to "watch" names the fan and carries no sample; every later line carries one.
    if (!carriesSample(reply)) continue;
    try {
      const TelemetryFrame frame = link::frameOf(reply);
      // As from the fan itself: a frame without a sample is not printed.
      if (frame.sample) samples_.push_back(frame);
    } catch (const link::LinkError& e) {
      failure_ = QStringLiteral("the console's sample: %1").arg(e.message());
    }
  }
}

bool ConsoleSamples::hasSample() {
  readReplies();
  return !samples_.empty();
}

TelemetryFrame ConsoleSamples::take() {
  TelemetryFrame next = std::move(samples_.front());
  samples_.pop_front();
  return next;
}

const QString& ConsoleSamples::failure() {
  readReplies();
  // Samples that came before the end are still printed.
  if (failure_.isEmpty() && !link_.hasReply() && !link_.failure().isEmpty()) {
    failure_ = link_.failure();
  }
  return failure_;
}

}  // namespace aerolux::cli
