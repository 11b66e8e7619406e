#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "aerolux_sim.h"
#include "control_channel.h"
#include "fan_model.h"
#include "sim_config.h"
#include "sim_log.h"

struct hid_device_info;
struct hid_device_;
typedef struct hid_device_ hid_device;

namespace aerolux::sim {

using Report = std::vector<uint8_t>;

// The simulated bus: devices, the handles opened on them with their report queues, the faults
// and the log. One instance per process; every member function expects the caller to hold
// mutex(). Time only moves forward through the clock read at each call: telemetry frames that
// fell due since the last call are made then, so nothing needs a thread of its own.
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
  int openHandles() const { return int(handles_.size()); }
  int maxOpenHandles() const { return maxOpenHandles_; }
  int openHandlesOf(std::string_view device) const;
  int misuseCount() const { return misuseCount_; }
  int outstandingEnumerations() const { return int(enumerations_.size()); }
  long long droppedReports() const { return droppedReports_; }
  const SimLog& log() const { return log_; }
  bool fanState(std::string_view device, aerolux_sim_fan_state_t& out, std::string& error);
  int64_t now() const;
  void advance(int64_t micros) { clockOffsetUs_ += micros; }

 private:
  struct PendingAnswer {
    int64_t dueUs;
    Report report;
  };

  struct Device {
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

  struct Handle {
    uint64_t id = 0;
    size_t device = 0;
    uint64_t generation = 0;
    bool nonblocking = false;
    int64_t openedUs = 0;
    int64_t nextFrame = 1;
    std::deque<Report> queue;
    long long dropped = 0;
    std::wstring error;
    bool sawUnplug = false;
    bool withoutRights = false;  // Windows: opened while denied, every read and write fails
  };

  Simulator();
  void attachFromEnvironment();
  void apply(SimConfig config, std::string_view source);
  void tick();
  void applyTimedFaults(int64_t nowUs);
  void ensureInit(const char* by);
  void note(std::string_view event, std::string_view details);
  void misuse(std::string_view what);
  Handle* lookup(hid_device* device, const char* operation);
  Device* findDevice(std::string_view key);
  bool live(const Handle& handle) const;
  std::string describe(const Handle& handle) const;

  int64_t framePeriodUs(const Device& device) const;
  int64_t lastDueFrame(const Device& device, int64_t nowUs) const;
  bool receives(const Handle& handle, size_t deviceIndex) const;
  void pump(size_t deviceIndex, int64_t nowUs);
  void deliverFrames(Handle& handle, Device& device, int64_t nowUs);
  Report telemetryReport(const Device& device, int64_t frame) const;
  void push(Handle& handle, Report report);
  std::string overflowText() const;
  bool dropsOldest() const;
  bool libusb() const { return config_.stack == Stack::kLibusb; }
  bool windows() const { return config_.stack == Stack::kWindows; }
  void dispatch(size_t deviceIndex, std::span<const uint8_t> payload, int64_t nowUs);
  void unplug(Device& device);
  void replug(Device& device);
  bool inject(size_t deviceIndex, std::string_view kind, std::string& error);
  void setRate(size_t deviceIndex, int rate);

  SimConfig config_;
  std::vector<Device> devices_;
  std::map<uint64_t, Handle> handles_;
  uint64_t nextHandleId_ = 1;
  std::set<hid_device_info*> enumerations_;
  bool initialized_ = false;
  FaultCount failExit_;
  std::wstring globalError_;
  int maxOpenHandles_ = 0;
  int misuseCount_ = 0;
  long long droppedReports_ = 0;
  int64_t resetUs_ = 0;
  int64_t manualBaseUs_ = 0;
  int64_t clockOffsetUs_ = 0;
  SimLog log_;
  std::string logPath_;
  ControlChannel control_;
  bool inControl_ = false;
};

int64_t monotonicMicros();

}  // namespace aerolux::sim
