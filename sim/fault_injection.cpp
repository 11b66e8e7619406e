/*
 * Applies outside changes to simulated devices, either when a control verb is found in a table or
 * when enough time has passed since the bus was reset. Verbs that only set configuration fields
 * write them directly. Those that change what a fan reports first let the pump hand out everything
 * already due, so that queued frames keep the old state. A refusal travels back as optional text,
 * which the control entry point turns into a bool and an error string.
 */
#include "fault_injection.h"

#include <array>

#include "meter_model.h"
#include "sim_text.h"

namespace aerolux::sim {
namespace {

// The reason a control line was refused; none when it was carried out.
using Refusal = std::optional<std::string>;

// The verb is passed on to `run` so that one function can serve several rows, as holdReading does
// for vbus and vbat. With takesArgument false, control() refuses a non-empty argument before `run`
// is called; with true, `run` gets whatever came, even empty text, and has to judge it itself.
struct DeviceVerb {
  std::string_view verb;
  bool takesArgument;
  Refusal (*run)(FaultInjection& faults, SimDevice& device, std::string_view verb,
                 std::string_view argument);
};

// "vbus DEV VOLTS|auto" and "vbat DEV VOLTS|auto": a reading held at a value, or modelled again.
Refusal holdReading(FaultInjection& faults, SimDevice& device, std::string_view verb,
                    std::string_view argument) {
  if (!device.fan) return std::string(verb) + ": not a fan";
  const bool supply = verb == "vbus";
  const int high = supply ? FanModel::kMaxSupplyCentivolts : FanModel::kMaxBatteryCentivolts;
  // Stays empty for "auto", which is how the fan model is told to stop holding the value.
  std::optional<int> held;
  if (argument != "auto") {
    held = parseCentivolts(argument);
    if (!held || *held > high) {
      return std::string(verb) + ": expected auto or volts from 0 to " +
             std::to_string(high / 100) + " with at most two decimals";
    }
  }
  // Going through changeFan makes frames that are already due carry the old reading.
  faults.changeFan(device,
                   [&](FanModel& fan) { supply ? fan.holdSupply(held) : fan.holdBattery(held); });
  return std::nullopt;
}

// Replaces the count rather than adding to it; text that does not parse leaves the previous count
// in force.
Refusal setFaultCount(FaultCount& fault, std::string_view verb, std::string_view argument) {
  auto count = parseFaultCount(argument);
  if (!count) return std::string(verb) + ": expected a count or \"always\"";
  fault = *count;
  return std::nullopt;
}

// The array size must match the rows. One too small does not compile; one too large leaves a row
// with an empty verb and a null `run`, which an empty verb would match.
constexpr std::array<DeviceVerb, 14> kDeviceVerbs = {{
    {"unplug", false,
     [](FaultInjection& faults, SimDevice& device, std::string_view, std::string_view) -> Refusal {
       faults.unplug(device);
       return std::nullopt;
     }},
    {"replug", false,
     [](FaultInjection& faults, SimDevice& device, std::string_view, std::string_view) -> Refusal {
       faults.replug(device);
       return std::nullopt;
     }},
    {"deny", false,
     [](FaultInjection&, SimDevice& device, std::string_view, std::string_view) -> Refusal {
       device.config.denied = true;
       return std::nullopt;
     }},
    {"allow", false,
     [](FaultInjection&, SimDevice& device, std::string_view, std::string_view) -> Refusal {
       device.config.denied = false;
       return std::nullopt;
     }},
    {"fail_writes", true,
     [](FaultInjection&, SimDevice& device, std::string_view verb, std::string_view arg) {
       return setFaultCount(device.config.failWrites, verb, arg);
     }},
    {"fail_open", true,
     [](FaultInjection&, SimDevice& device, std::string_view verb, std::string_view arg) {
       return setFaultCount(device.config.failOpens, verb, arg);
     }},
    {"fail_nonblock", true,
     [](FaultInjection&, SimDevice& device, std::string_view verb, std::string_view arg) {
       return setFaultCount(device.config.failNonblocking, verb, arg);
     }},
    {"inject", true,
     [](FaultInjection& faults, SimDevice& device, std::string_view, std::string_view arg) {
       std::string error;
       return faults.inject(device, arg, error) ? Refusal() : Refusal(error);
     }},
    {"answer", true,
     [](FaultInjection&, SimDevice& device, std::string_view, std::string_view arg) -> Refusal {
       if (device.config.kind != DeviceKind::kMeter) return "answer: not a meter";
       auto mode = parseAnswerMode(arg);
       if (!mode) return "answer: expected all, none, fw or sn";
       device.config.answer = *mode;
       return std::nullopt;
     }},
    {"rate", true,
     [](FaultInjection& faults, SimDevice& device, std::string_view,
        std::string_view arg) -> Refusal {
       if (!device.fan) return "rate: not a fan";
       auto value = parseInteger(arg);
       // The range is checked on the wide integer, so the later cast to int loses nothing. Rate 0
       // is accepted and stops the telemetry, because the pump then has no frame period.
       if (!value || *value < 0 || *value > kMaxRate) return "rate: expected 0..200";
       faults.setRate(device, int(*value));
       return std::nullopt;
     }},
    {"gear", true,
     [](FaultInjection& faults, SimDevice& device, std::string_view,
        std::string_view arg) -> Refusal {
       if (!device.fan) return "gear: not a fan";
       auto value = parseInteger(arg);
       if (!value || *value < 0 || *value > FanModel::kMaxGear) return "gear: expected 0..4";
       faults.setGear(device, int(*value));
       return std::nullopt;
     }},
    {"supply", true,
     [](FaultInjection& faults, SimDevice& device, std::string_view,
        std::string_view arg) -> Refusal {
       if (!device.fan) return "supply: not a fan";
       if (arg != "usb" && arg != "battery") return "supply: expected usb or battery";
       faults.changeFan(device, [&](FanModel& fan) {
         fan.setSupply(arg == "usb" ? FanModel::Supply::kUsb : FanModel::Supply::kBattery);
       });
       return std::nullopt;
     }},
    {"vbus", true, holdReading},
    {"vbat", true, holdReading},
}};

}  // namespace

// `error` is written only on refusal, so a caller has to look at the result and not at whether the
// text is empty.
bool FaultInjection::control(std::string_view verb, SimDevice& device, std::string_view argument,
                             std::string& error) {
  for (const DeviceVerb& row : kDeviceVerbs) {
    if (row.verb != verb) continue;
    Refusal refused = !row.takesArgument && !argument.empty()
                          ? Refusal(std::string(verb) + " takes no argument")
                          : row.run(*this, device, verb, argument);
    if (refused) error = std::move(*refused);
    return !refused;
  }
  error = "unknown command " + std::string(verb);
  return false;
}

void FaultInjection::applyTimed(int64_t nowUs) {
  const int64_t elapsedMs = (nowUs - bus_.resetUs) / 1000;
  for (SimDevice& device : bus_.devices) {
    // A negative time means not configured. The flag is set even if a control line has already
    // unplugged the device, so the timed unplug is used up and cannot strike later, after a
    // replug.
    if (device.config.unplugAtMs >= 0 && !device.unplugFired &&
        elapsedMs >= device.config.unplugAtMs) {
      device.unplugFired = true;
      unplug(device);
    }
    // When a timed unplug is configured, the replug waits for it. With unplug at 500 ms and replug
    // at 200 ms, nothing happens at 200 ms; at 500 ms both fire in the same pass, since the unplug
    // is tested first. Without a timed unplug, the replug time stands alone, which suits a device
    // that starts out unplugged.
    if (device.config.replugAtMs >= 0 && !device.replugFired &&
        elapsedMs >= device.config.replugAtMs &&
        (device.unplugFired || device.config.unplugAtMs < 0)) {
      device.replugFired = true;
      replug(device);
    }
  }
}

void FaultInjection::unplug(SimDevice& device) {
  if (!device.plugged) return;
  device.plugged = false;
  // The handles stay dead after a replug too, because replug() leaves the new generation in place.
  ++device.generation;
  // Otherwise an answer asked for before the unplug could reach a handle opened after a quick
  // replug: query at 0 ms with a 100 ms delay, unplug at 20, replug at 40, open at 60, and the old
  // answer would arrive at 100.
  device.answers.clear();
  const size_t index = bus_.indexOf(device);
  for (auto& [id, handle] : bus_.handles) {
    // Matched by device index, not by live(): the generation has just moved on, so live() is
    // already false for these handles.
    if (handle.device == index) handle.queue.clear();
  }
  bus_.note("fault", "unplug path=" + device.path + " sn=" + quotedText(device.config.serial));
}

void FaultInjection::replug(SimDevice& device) {
  if (device.plugged) return;
  device.plugged = true;
  // Frame numbering starts again here, so the time spent unplugged yields no frames.
  device.frameEpochUs = bus_.now();
  bus_.note("fault", "replug path=" + device.path + " sn=" + quotedText(device.config.serial));
}

// An unknown kind is refused before anything is pumped or queued. Success does not mean that
// anybody received the report: with no receiving handle it still returns true and logs handles=0.
bool FaultInjection::inject(SimDevice& device, std::string_view kind, std::string& error) {
  const int64_t t = bus_.now();
  Report report;
  if (kind == "frame" || kind == "short") {
    // A device without a fan model gets a firmware answer as its well-formed report, whatever its
    // kind.
    const Report64 full =
        device.fan ? device.fan->frame(t) : firmwareAnswer(device.config.firmware);
    report.assign(full.begin(), full.end());
    if (kind == "short") report.resize(kShortReportSize);
  } else if (kind == "garbage") {
    const Report64 bytes = device.fan ? device.fan->garbageFrame() : garbageAnswer();
    report.assign(bytes.begin(), bytes.end());
  } else {
    error = "inject: expected short, garbage or frame";
    return false;
  }
  const size_t index = bus_.indexOf(device);
  // Frames and answers already due are queued first, so the injected report lands behind them, in
  // order of time.
  pump_.pump(index, t);
  const int handles = pump_.deliver(index, report);
  bus_.note("fault", "inject kind=" + std::string(kind) + " sn=" +
                         quotedText(device.config.serial) + " handles=" + std::to_string(handles));
  return true;
}

// The order matters, since due times are computed from the current rate. Say the rate goes from 10
// to 20 one second after the epoch, with frames 1 to 10 delivered. Without the restart, the new 50
// ms period would put frame 20 at this very moment, and frames 11 to 20 would all burst out at
// once.
void FaultInjection::setRate(SimDevice& device, int rate) {
  const int64_t t = bus_.now();
  const size_t index = bus_.indexOf(device);
  pump_.pump(index, t);
  device.config.rate = rate;
  pump_.restartFrames(index, t);
}

void FaultInjection::setGear(SimDevice& device, int gear) {
  changeFan(device, [gear](FanModel& fan) { fan.setGear(gear); });
}

}  // namespace aerolux::sim
