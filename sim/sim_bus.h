#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fan_model.h"
#include "report_queue.h"
#include "sim_config.h"
#include "sim_log.h"
#include "stack_policy.h"

namespace aerolux::sim {

// What a cut-short report keeps of the 64 bytes ("short=", "inject DEV short").
constexpr size_t kShortReportSize = 32;

struct PendingAnswer {
  int64_t dueUs;
  Report report;
};

struct SimDevice {
  DeviceConfig config;
  std::string path;
  std::wstring serial, manufacturer, product;
  bool plugged = true;
  uint64_t generation = 0;  // bumped on unplug: handles of an earlier generation are dead
  std::optional<FanModel> fan;
  std::vector<PendingAnswer> answers;
  int64_t frameEpochUs = 0;  // frame k falls due at frameEpochUs + k * period
  bool unplugFired = false;
  bool replugFired = false;
};

struct SimHandle {
  SimHandle(uint64_t id, size_t device, ReportQueue queue)
      : id(id), device(device), queue(std::move(queue)) {}

  uint64_t id;
  size_t device;
  uint64_t generation = 0;
  bool nonblocking = false;
  int64_t openedUs = 0;
  int64_t nextFrame = 1;
  ReportQueue queue;
  long long dropped = 0;
  std::wstring error;
  bool sawUnplug = false;
  bool withoutRights = false;  // opened while denied, on a stack that opens without rights
};

// The simulated bus that the hidapi calls, the report pump and the faults share: the devices,
// the handles open on them, the clock, the log and the counters. Whoever touches it holds the
// simulator's mutex.
struct Bus {
  SimConfig config;
  std::vector<SimDevice> devices;
  std::map<uint64_t, SimHandle> handles;
  FaultCount failExit;
  SimLog log;
  int misuseCount = 0;
  long long droppedReports = 0;
  int64_t resetUs = 0;
  int64_t manualBaseUs = 0;
  int64_t clockOffsetUs = 0;

  const StackPolicy& stack() const { return *config.stack; }
  int64_t now() const;
  void note(std::string_view event, std::string_view details);
  void misuse(std::string_view what);
  // By serial or path; nullptr when there is none.
  SimDevice* findDevice(std::string_view key);
  const SimDevice* findDevice(std::string_view key) const;
  size_t indexOf(const SimDevice& device) const { return size_t(&device - devices.data()); }
  bool live(const SimHandle& handle) const;
  // "handle=N path=... sn=\"...\"", as log lines name a handle.
  std::string describe(const SimHandle& handle) const;
};

int64_t monotonicMicros();

}  // namespace aerolux::sim
