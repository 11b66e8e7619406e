/*
 * Gives the shared bus its clock, its log entries and its device and handle lookups.
 */
#include "sim_bus.h"

#include <time.h>

#include <utility>

#include "sim_text.h"

namespace aerolux::sim {

int64_t monotonicMicros() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

int64_t Bus::now() const {
  // The offset applies in both modes; a manual clock stands still until the base or the offset is
  // changed.
  return (config.manualClock ? manualBaseUs : monotonicMicros()) + clockOffsetUs;
}

void Bus::note(std::string_view event, std::string_view details) { log.add(now(), event, details); }

void Bus::misuse(std::string_view what) {
  ++misuseCount;
  note("misuse", what);
}

const SimDevice* Bus::findDevice(std::string_view key) const {
  for (const SimDevice& device : devices) {
    // An empty key never matches a device by its missing serial.
    if (device.path == key || (!device.config.serial.empty() && device.config.serial == key)) {
      return &device;
    }
  }
  return nullptr;
}

SimDevice* Bus::findDevice(std::string_view key) {
  // as_const selects the const overload; without it this function would call itself forever.
  return const_cast<SimDevice*>(std::as_const(*this).findDevice(key));
}

bool Bus::live(const SimHandle& handle) const {
  const SimDevice& device = devices[handle.device];
  // The plugged flag alone is not enough: after an unplug and replug the device is plugged again
  // at generation 1, while an old handle still carries 0.
  return device.plugged && handle.generation == device.generation;
}

std::string Bus::describe(const SimHandle& handle) const {
  const SimDevice& device = devices[handle.device];
  return "handle=" + std::to_string(handle.id) + " path=" + device.path +
         " sn=" + quotedText(device.config.serial);
}

}  // namespace aerolux::sim
