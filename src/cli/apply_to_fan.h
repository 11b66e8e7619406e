#pragma once

#include <QCoro/QCoroTask>

#include "apply_outcome.h"
#include "device_handle.h"
#include "profile.h"

namespace aerolux::cli {

class CliHost;

// How far an apply on an open fan got.
struct FanApply {
  // Applied, Failed (the command and why) or NotShown; Left when a signal stopped it, after the
  // write in flight.
  ApplyOutcome outcome;
  int sent = 0;      // commands written to the fan
  int commands = 0;  // commands the profile needs, the upload's all counted
};

// Applies `profile` to the open `device` as the window does: the PWM of each gear it sets, its
// curve (the whole upload), then its gear, never with "GEAR=0," appended; the first command that
// fails ends it. Then the fan's own telemetry must show the profile within kProfileCheckMs, or it
// does not count as applied. `host` holds the curve for the upload and the send log.
QCoro::Task<FanApply> applyToFan(CliHost& host, DeviceHandle device, Profile profile);

}  // namespace aerolux::cli
