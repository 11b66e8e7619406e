#pragma once

#include <string>
#include <string_view>

#include "report_pump.h"
#include "sim_bus.h"

namespace aerolux::sim {

// What is done to the devices of a running bus from outside: unplug and replug (by a control
// line or at the configuration's times), the failures of the next calls, access, injected
// reports, and the steering of a meter's answers and a fan's rate and gear. Each control verb
// that acts on one device is a row of the table in fault_injection.cpp.
class FaultInjection {
 public:
  FaultInjection(Bus& bus, ReportPump& pump) : bus_(bus), pump_(pump) {}

  // "VERB DEVICE [ARGUMENT]" on `device`. False with `error` set for an unknown verb or an
  // argument the verb does not take.
  bool control(std::string_view verb, SimDevice& device, std::string_view argument,
               std::string& error);
  // The configuration's unplug_at and replug_at, once each, when their time has come.
  void applyTimed(int64_t nowUs);

  void unplug(SimDevice& device);
  void replug(SimDevice& device);
  bool inject(SimDevice& device, std::string_view kind, std::string& error);
  void setRate(SimDevice& device, int rate);
  void setGear(SimDevice& device, int gear);
  // Frames that fell due before a change of the fan's state show the state before it.
  template <typename Change>
  void changeFan(SimDevice& device, Change change) {
    pump_.pump(bus_.indexOf(device), bus_.now());
    change(*device.fan);
  }

 private:
  Bus& bus_;
  ReportPump& pump_;
};

}  // namespace aerolux::sim
