#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "sim_bus.h"

namespace aerolux::sim {

// Moves input reports into the handles' queues: the telemetry frames a fan makes once per period
// and the answers a meter sends after its delay. No thread runs: every call that looks at a
// device first pumps what fell due since the last one, from the bus's clock.
class ReportPump {
 public:
  explicit ReportPump(Bus& bus) : bus_(bus) {}

  // Everything of this device that fell due by nowUs, to every handle that receives it.
  void pump(size_t deviceIndex, int64_t nowUs);
  // One report to every handle that receives the device's input; returns how many got it.
  int deliver(size_t deviceIndex, const Report& report);
  // A new handle's first reports: what the stack hands out before the current ones.
  void startHandle(SimHandle& handle, int64_t nowUs);
  // When nothing is queued: how long until a report of this handle's device could be due.
  int64_t untilDue(const SimHandle& handle, int64_t nowUs) const;
  // The fan's rate changes at nowUs; frames count afresh from then.
  void restartFrames(size_t deviceIndex, int64_t nowUs);

  // An output report (without its report number) reaches the device: a fan's commands, a meter's
  // query.
  void takeOutput(size_t deviceIndex, std::span<const uint8_t> payload, int64_t nowUs);

 private:
  bool receives(const SimHandle& handle, size_t deviceIndex) const;
  void deliverFrames(SimHandle& handle, SimDevice& device, int64_t nowUs);
  Report telemetryReport(const SimDevice& device, int64_t frame) const;
  void push(SimHandle& handle, Report report);
  void countDropped(SimHandle& handle, int64_t count);
  void queueAnswer(SimDevice& device, int64_t nowUs, const Report64& answer);

  Bus& bus_;
};

}  // namespace aerolux::sim
