#pragma once

#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "aerolux_sim.h"
#include "control_channel.h"
#include "fault_injection.h"
#include "report_pump.h"
#include "sim_bus.h"

struct hid_device_info;
struct hid_device_;
typedef struct hid_device_ hid_device;

namespace aerolux::sim {

// The hidapi surface of the simulated bus, and the control calls that reach it. One instance per
// process; every member function expects the caller to hold mutex(). Time only moves forward
// through the clock read at each call: what fell due since the last call (frames, answers, timed
// faults, control lines) is done then, so nothing needs a thread of its own. Where hidapi's back
// ends differ, the bus's StackPolicy says how.
class Simulator {
 public:
  static Simulator& instance();
  static std::mutex& mutex();

  // hidapi.
  int init();
  int exit();
  hid_device_info* enumerate(unsigned short vendorId, unsigned short productId);
  void freeEnumeration(hid_device_info* list);
  hid_device* openPath(const char* path);
  int setNonblocking(hid_device* device, int nonblock);
  struct ReadWait {
    bool blocking = false;
    int64_t untilDueUs = 0;  // when nothing was read: how long until a report could be due
  };
  int read(hid_device* device, unsigned char* data, size_t length, ReadWait& wait);
  int write(hid_device* device, const unsigned char* data, size_t length);
  void close(hid_device* device);
  const wchar_t* error(hid_device* device);

  // Control.
  bool reset(const char* config, std::string& error);
  bool command(std::string_view line, std::string& error);
  bool control(std::string_view verb, std::string_view device, std::string_view argument,
               std::string& error);
  int openHandles() const { return int(bus_.handles.size()); }
  int maxOpenHandles() const { return maxOpenHandles_; }
  int openHandlesOf(std::string_view device) const;
  int misuseCount() const { return bus_.misuseCount; }
  int outstandingEnumerations() const { return int(enumerations_.size()); }
  long long droppedReports() const { return bus_.droppedReports; }
  const SimLog& log() const { return bus_.log; }
  bool fanState(std::string_view device, aerolux_sim_fan_state_t& out, std::string& error);
  int64_t now() const { return bus_.now(); }
  void advance(int64_t micros) { bus_.clockOffsetUs += micros; }

 private:
  Simulator();
  void attachFromEnvironment();
  void apply(SimConfig config, std::string_view source);
  void tick();
  void ensureInit(const char* by);
  SimHandle* lookup(hid_device* device, const char* operation);

  Bus bus_;
  ReportPump pump_{bus_};
  FaultInjection faults_{bus_, pump_};
  uint64_t nextHandleId_ = 1;
  std::set<hid_device_info*> enumerations_;
  bool initialized_ = false;
  std::wstring globalError_;
  int maxOpenHandles_ = 0;
  std::string logPath_;
  ControlChannel control_;
  bool inControl_ = false;
};

}  // namespace aerolux::sim
