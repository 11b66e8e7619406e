/*
 * Turns the passing of the bus's time into queued input reports. Frame due times are computed from
 * a device's epoch and rate, and each handle remembers the number of its next frame, so pumping
 * twice at the same moment delivers nothing twice. In the other direction, an output payload is
 * either applied to a fan as commands or, on a meter, stored as an answer with a due time that a
 * later pump hands out. Reports lost to a full queue are counted per handle and for the whole bus.
 */
#include "report_pump.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "meter_model.h"
#include "sim_text.h"

namespace aerolux::sim {
namespace {

// Zero means that the device makes no frames, and callers must test for it before dividing. The
// division rounds down: 60 frames a second gives 16666 microseconds.
int64_t framePeriodUs(const SimDevice& device) {
  if (!device.fan || device.config.rate <= 0) return 0;
  return 1000000 / device.config.rate;
}

// Frames are numbered from 1, so 0 says that none is due yet. At 10 frames a second and 250 ms
// after the epoch the result is 2.
int64_t lastDueFrame(const SimDevice& device, int64_t nowUs) {
  const int64_t period = framePeriodUs(device);
  if (period == 0 || nowUs < device.frameEpochUs) return 0;
  return (nowUs - device.frameEpochUs) / period;
}

// Writes "T=<ms>," after the frame's text, where it fits: the send time in milliseconds of the
// simulator's clock, modulo 10^6 so that it fits behind the longest frame text.
void stampFrame(Report64& bytes, int64_t timeUs) {
  const auto end = std::find(bytes.begin(), bytes.end(), uint8_t(0));
  char stamp[16];
  const int n = std::snprintf(stamp, sizeof stamp, "T=%06lld,",
                              static_cast<long long>((timeUs / 1000) % 1000000));
  // The stamp is 9 characters and goes in whole or not at all; with no zero byte in the frame,
  // there is no room and nothing is written. A time of 1234567 ms is stamped as "T=234567,".
  if (n <= 0 || bytes.end() - end < n) return;
  std::copy_n(stamp, n, end);
}

}  // namespace

bool ReportPump::receives(const SimHandle& handle, size_t deviceIndex) const {
  // A handle opened without rights can never read: what it would queue only fills it up.
  return handle.device == deviceIndex && bus_.live(handle) && !handle.withoutRights;
}

void ReportPump::pump(size_t deviceIndex, int64_t nowUs) {
  SimDevice& device = bus_.devices[deviceIndex];
  for (auto& [id, handle] : bus_.handles) {
    if (receives(handle, deviceIndex)) deliverFrames(handle, device, nowUs);
  }
  if (device.answers.empty()) return;
  // Answers that are not due yet are kept in their order, and this list then replaces the old one,
  // whose elements have been moved from or delivered.
  std::vector<PendingAnswer> later;
  for (PendingAnswer& answer : device.answers) {
    if (answer.dueUs > nowUs) {
      later.push_back(std::move(answer));
      continue;
    }
    for (auto& [id, handle] : bus_.handles) {
      // The opening time is compared with the due time, not with the time of the query, so a
      // handle opened while the answer was under way still gets it, and one opened after the due
      // time does not.
      if (receives(handle, deviceIndex) && handle.openedUs <= answer.dueUs) {
        push(handle, answer.report);
      }
    }
  }
  device.answers = std::move(later);
}

// A handle is counted even if its queue was full and the report was dropped.
int ReportPump::deliver(size_t deviceIndex, const Report& report) {
  int handles = 0;
  for (auto& [id, handle] : bus_.handles) {
    if (receives(handle, deviceIndex)) {
      push(handle, report);
      ++handles;
    }
  }
  return handles;
}

void ReportPump::startHandle(SimHandle& handle, int64_t nowUs) {
  const SimDevice& device = bus_.devices[handle.device];
  handle.openedUs = nowUs;
  // Frames that fell due before the opening are skipped, except those the stack hands out below.
  handle.nextFrame = lastDueFrame(device, nowUs) + 1;
  if (framePeriodUs(device) == 0 || handle.withoutRights) return;
  // These are the oldest frames since the epoch, not the latest. If the stack holds 3 and 10 are
  // due, the handle gets 1, 2 and 3 and goes on with 11; if only 2 are due, it gets 1 and 2.
  const int64_t held = std::min(bus_.stack().heldSincePlug, handle.nextFrame - 1);
  for (int64_t k = 1; k <= held; ++k) push(handle, telemetryReport(device, k));
}

// INT64_MAX means that no report is on its way, and 0 that one is due or overdue. At 10 frames a
// second with frame 3 next, 250 ms after the epoch, the result is 50000 microseconds.
int64_t ReportPump::untilDue(const SimHandle& handle, int64_t nowUs) const {
  const SimDevice& device = bus_.devices[handle.device];
  int64_t due = INT64_MAX;
  if (const int64_t period = framePeriodUs(device); period > 0) {
    due = device.frameEpochUs + handle.nextFrame * period;
  }
  for (const auto& answer : device.answers) due = std::min(due, answer.dueUs);
  return due == INT64_MAX ? INT64_MAX : std::max<int64_t>(0, due - nowUs);
}

// Epoch and frame numbers have to move together: a handle still waiting for frame 11 would
// otherwise sit through eleven new periods before its next report.
void ReportPump::restartFrames(size_t deviceIndex, int64_t nowUs) {
  bus_.devices[deviceIndex].frameEpochUs = nowUs;
  for (auto& [id, handle] : bus_.handles) {
    if (handle.device == deviceIndex) handle.nextFrame = 1;
  }
}

void ReportPump::deliverFrames(SimHandle& handle, SimDevice& device, int64_t nowUs) {
  if (framePeriodUs(device) == 0) return;
  const int64_t last = lastDueFrame(device, nowUs);
  if (last < handle.nextFrame) return;
  // After a long quiet spell only one queue-full of frames can survive; making the others would
  // cost time for nothing.
  const ReportQueue::Range made = handle.queue.survivorsOf(handle.nextFrame, last);
  // Frames that are never made count as dropped too. With frames 5 to 104 due and a drop-oldest
  // queue of 30 that already holds 10, frames 75 to 104 are made and 70 are counted here; the 10
  // displaced ones are counted by push().
  countDropped(handle, (last - handle.nextFrame + 1) - std::max<int64_t>(0, made.count()));
  for (int64_t k = made.first; k <= made.last; ++k) push(handle, telemetryReport(device, k));
  handle.nextFrame = last + 1;
}

Report ReportPump::telemetryReport(const SimDevice& device, int64_t frame) const {
  const DeviceConfig& c = device.config;
  // The frame carries the time it fell due, not the time it is delivered, so a late pump still
  // yields evenly spaced times.
  const int64_t t = device.frameEpochUs + frame * framePeriodUs(device);
  // Both intervals go by frame number, so garbage every 2 and short every 3 make frame 6 both. The
  // numbering starts again after a replug or a rate change.
  Report64 bytes = (c.garbageEvery > 0 && frame % c.garbageEvery == 0) ? device.fan->garbageFrame()
                                                                       : device.fan->frame(t);
  const size_t size =
      (c.shortEvery > 0 && frame % c.shortEvery == 0) ? kShortReportSize : kReportSize;
  // Stamped before the cut, so a short report keeps only the part of the stamp that lies within
  // its size.
  if (c.stamp) stampFrame(bytes, t);
  return Report(bytes.begin(), bytes.begin() + ptrdiff_t(size));
}

void ReportPump::push(SimHandle& handle, Report report) {
  if (!handle.queue.push(std::move(report))) countDropped(handle, 1);
}

void ReportPump::countDropped(SimHandle& handle, int64_t count) {
  if (count <= 0) return;
  // Only the first loss of a handle is logged; later ones just raise the counters.
  if (handle.dropped == 0) {
    bus_.note("overflow", bus_.describe(handle) + " " + std::string(bus_.stack().overflowText()));
  }
  handle.dropped += count;
  bus_.droppedReports += count;
}

// The answer waits in the device's list even with a delay of 0, and the next pump delivers it.
void ReportPump::queueAnswer(SimDevice& device, int64_t nowUs, const Report64& answer) {
  const int64_t due = nowUs + int64_t(device.config.answerDelayMs) * 1000;
  device.answers.push_back({due, Report(answer.begin(), answer.end())});
}

void ReportPump::takeOutput(size_t deviceIndex, std::span<const uint8_t> payload, int64_t nowUs) {
  SimDevice& device = bus_.devices[deviceIndex];
  const std::string sn = "sn=" + quotedText(device.config.serial);
  if (device.fan) {
    // Output reports may be padded with zeros; the command text ends at the first one.
    const auto end = std::find(payload.begin(), payload.end(), uint8_t(0));
    const std::string text(payload.begin(), end);
    for (const auto& result : device.fan->apply(text, nowUs)) {
      if (result.rejected) {
        bus_.note("reject", sn + " command=" + quotedText(result.command) +
                                " reason=" + quotedText(result.text));
      } else {
        bus_.note("state", sn + " " + result.text);
      }
    }
    return;
  }
  // Other devices swallow output reports without a log line.
  if (device.config.kind != DeviceKind::kMeter) return;
  const MeterQuery query = classifyQuery(payload);
  bus_.note("query", sn + " frame=" + queryName(query));
  const AnswerMode mode = device.config.answer;
  switch (query) {
    case MeterQuery::kFirmware:
      if (mode == AnswerMode::kAll || mode == AnswerMode::kFirmwareOnly) {
        queueAnswer(device, nowUs, firmwareAnswer(device.config.firmware));
      } else {
        bus_.note("fault", "unanswered " + sn + " frame=fwReport");
      }
      break;
    case MeterQuery::kSerial:
    case MeterQuery::kSerialTypeA: {
      const bool typeA = expectsTypeA(device.config.product);
      // Tested before the answer mode, so asking with the wrong serial query is misuse even when
      // the meter is set not to answer. A product ending in ".A100" expects the type A query, one
      // ending in ".M200" the plain one.
      if (typeA != (query == MeterQuery::kSerialTypeA)) {
        bus_.misuse(std::string("meter ") + quotedText(device.config.product) + " " + sn + " got " +
                    queryName(query) + ", it answers " + (typeA ? "snReportTypeA" : "snReport"));
        break;
      }
      if (mode == AnswerMode::kAll || mode == AnswerMode::kSerialOnly) {
        queueAnswer(device, nowUs, serialAnswer(device.config.serial));
      } else {
        bus_.note("fault", "unanswered " + sn + " frame=" + queryName(query));
      }
      break;
    }
    case MeterQuery::kUnknown:
      bus_.note("reject", sn + " reason=\"not a query frame\"");
      break;
  }
}

}  // namespace aerolux::sim
