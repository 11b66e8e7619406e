#include "simulator.h"

#include <hidapi/hidapi.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "meter_model.h"
#include "sim_text.h"

namespace aerolux::sim {
namespace {

// Handles are numbers dressed as pointers: hid_device is opaque to its users, and a handle that
// was never memory cannot be read after its close, so every use after close is detected for
// certain, without keeping closed handles around.
constexpr uintptr_t kHandleBase = 0x5AE00000;
constexpr uintptr_t kHandleStep = 16;

hid_device* handlePointer(uint64_t id) {
  return reinterpret_cast<hid_device*>(kHandleBase + uintptr_t(id) * kHandleStep);
}

constexpr size_t kShortReportSize = 32;
constexpr size_t kMaxReportLength = 65;  // report number + the 64-byte report

// The texts hidapi 0.13's hidraw back end gives after an unplug (seen on Linux 6.1).
const wchar_t kPollDisconnected[] =
    L"hid_read_timeout: unexpected poll error (device disconnected)";
const wchar_t kNoSuchDevice[] = L"No such device";
// hidapi 0.13's libusb back end has this one text for every hid_error.
const wchar_t kLibusbNoError[] = L"hid_error is not implemented yet";
// hidapi 0.13's Windows back end: "<call>: (0x%08X) <FormatMessageW text>".
const wchar_t kWindowsReadDenied[] = L"ReadFile: (0x00000005) Access is denied.";
const wchar_t kWindowsWriteDenied[] = L"WriteFile: (0x00000005) Access is denied.";
// A fan's endpoint holds the reports it made right after its plug until a reader comes; hidapi's
// libusb back end hands them out first after an open.
constexpr int64_t kReportsHeldSincePlug = 2;

// Writes "T=<ms>," after the frame's text, where it fits: the send time in milliseconds of the
// simulator's clock, modulo 10^6 so that it fits behind the longest frame text.
void stampFrame(Report64& bytes, int64_t timeUs) {
  const auto end = std::find(bytes.begin(), bytes.end(), uint8_t(0));
  char stamp[16];
  const int n = std::snprintf(stamp, sizeof stamp, "T=%06lld,",
                              static_cast<long long>((timeUs / 1000) % 1000000));
  if (n <= 0 || bytes.end() - end < n) return;
  std::copy_n(stamp, n, end);
}

wchar_t* copyWide(const std::wstring& text) {
  auto* copy = static_cast<wchar_t*>(std::malloc((text.size() + 1) * sizeof(wchar_t)));
  if (!copy) return nullptr;
  std::copy(text.begin(), text.end(), copy);
  copy[text.size()] = L'\0';
  return copy;
}

std::string hex4(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04x", value & 0xFFFF);
  return text;
}

std::string quoted(std::string_view text) { return "\"" + escapeText(text) + "\""; }

std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    size_t end = i;
    while (end < text.size() && text[end] != ' ' && text[end] != '\t') ++end;
    if (end > i) out.push_back(text.substr(i, end - i));
    i = end;
  }
  return out;
}

}  // namespace

int64_t monotonicMicros() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

Simulator& Simulator::instance() {
  // Never destroyed: a console's static objects may still call hid_exit while the process ends.
  static Simulator* simulator = new Simulator;
  return *simulator;
}

std::mutex& Simulator::mutex() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}

Simulator::Simulator() {
  attachFromEnvironment();
  std::string error;
  auto config = loadConfig(std::getenv("AEROLUX_SIM"), error);
  if (!config) {
    std::fprintf(stderr, "aerolux-sim: AEROLUX_SIM: %s; no device is simulated.\n", error.c_str());
    apply(SimConfig{}, "AEROLUX_SIM");
    note("config-error", quoted(error));
    return;
  }
  apply(std::move(*config), "AEROLUX_SIM");
}

// Picks up AEROLUX_SIM_LOG and AEROLUX_SIM_CONTROL; again on every reset, so that a test can
// point them somewhere new in-process. An unchanged log file is not started afresh.
void Simulator::attachFromEnvironment() {
  const char* logPath = std::getenv("AEROLUX_SIM_LOG");
  const std::string wantedLog = logPath ? logPath : "";
  if (wantedLog != logPath_) {
    logPath_ = wantedLog;
    if (wantedLog.empty()) {
      log_.closeFile();
    } else if (!log_.openFile(wantedLog.c_str())) {
      std::fprintf(stderr, "aerolux-sim: cannot write the log file %s\n", wantedLog.c_str());
    }
  }
  const char* controlPath = std::getenv("AEROLUX_SIM_CONTROL");
  const std::string wantedControl = controlPath ? controlPath : "";
  if (wantedControl != control_.path()) control_.setPath(wantedControl);
}

int64_t Simulator::now() const {
  return (config_.manualClock ? manualBaseUs_ : monotonicMicros()) + clockOffsetUs_;
}

void Simulator::apply(SimConfig config, std::string_view source) {
  config_ = std::move(config);
  manualBaseUs_ = monotonicMicros();
  clockOffsetUs_ = 0;
  const int64_t start = now();
  resetUs_ = start;
  // Handle numbers go on counting, so a handle from before the reset is recognised as closed.
  handles_.clear();
  devices_.clear();
  for (size_t i = 0; i < config_.devices.size(); ++i) {
    Device device;
    device.config = config_.devices[i];
    // The libusb back end's paths are bus, ports, configuration and interface.
    device.path = libusb() ? "1-" + std::to_string(i + 1) + ":1.0"
                           : "sim:/dev/hidraw-sim" + std::to_string(i);
    device.serial = widen(device.config.serial);
    device.manufacturer = widen(device.config.manufacturer);
    device.product = widen(device.config.product);
    device.plugged = device.config.plugged;
    device.frameEpochUs = start;
    if (device.config.kind == DeviceKind::kFan) {
      device.fan.emplace(device.config.serial, device.config.gear, config_.seed + i, start);
    }
    devices_.push_back(std::move(device));
  }
  initialized_ = false;
  failExit_ = config_.failExit;
  globalError_.clear();
  maxOpenHandles_ = 0;
  misuseCount_ = 0;
  droppedReports_ = 0;
  log_.clearMemory();
  note("reset", "source=" + std::string(source) + " devices=" + std::to_string(devices_.size()) +
                    (config_.manualClock ? " clock=manual" : ""));
}

bool Simulator::reset(const char* config, std::string& error) {
  auto parsed = config ? parseConfig(config, error) : loadConfig(std::getenv("AEROLUX_SIM"), error);
  if (!parsed) return false;
  attachFromEnvironment();
  apply(std::move(*parsed), config ? "reset" : "AEROLUX_SIM");
  return true;
}

void Simulator::note(std::string_view event, std::string_view details) {
  log_.add(now(), event, details);
}

void Simulator::misuse(std::string_view what) {
  ++misuseCount_;
  note("misuse", what);
}

void Simulator::tick() {
  if (!inControl_) {
    // A control line may itself reset the simulator; it must not poll again meanwhile.
    inControl_ = true;
    for (const std::string& line : control_.poll(monotonicMicros())) {
      std::string error;
      if (!command(line, error)) note("control-error", quoted(line) + " error=" + quoted(error));
    }
    inControl_ = false;
  }
  applyTimedFaults(now());
}

void Simulator::applyTimedFaults(int64_t nowUs) {
  for (Device& device : devices_) {
    const int64_t elapsedMs = (nowUs - resetUs_) / 1000;
    if (device.config.unplugAtMs >= 0 && !device.unplugFired &&
        elapsedMs >= device.config.unplugAtMs) {
      device.unplugFired = true;
      unplug(device);
    }
    if (device.config.replugAtMs >= 0 && !device.replugFired &&
        elapsedMs >= device.config.replugAtMs &&
        (device.unplugFired || device.config.unplugAtMs < 0)) {
      device.replugFired = true;
      replug(device);
    }
  }
}

void Simulator::ensureInit(const char* by) {
  if (initialized_) return;
  initialized_ = true;
  note("init", by);
}

bool Simulator::live(const Handle& handle) const {
  const Device& device = devices_[handle.device];
  return device.plugged && handle.generation == device.generation;
}

std::string Simulator::describe(const Handle& handle) const {
  const Device& device = devices_[handle.device];
  return "handle=" + std::to_string(handle.id) + " path=" + device.path +
         " sn=" + quoted(device.config.serial);
}

Simulator::Handle* Simulator::lookup(hid_device* device, const char* operation) {
  const auto value = reinterpret_cast<uintptr_t>(device);
  if (!device) {
    misuse(std::string(operation) + " with a NULL handle");
    return nullptr;
  }
  if (value < kHandleBase || (value - kHandleBase) % kHandleStep != 0) {
    misuse(std::string(operation) + " with a handle the simulator never gave out");
    return nullptr;
  }
  const uint64_t id = (value - kHandleBase) / kHandleStep;
  if (auto it = handles_.find(id); it != handles_.end()) return &it->second;
  if (id > 0 && id < nextHandleId_) {
    misuse(std::string(operation) + " on handle=" + std::to_string(id) + " after its close");
  } else {
    misuse(std::string(operation) + " with a handle the simulator never gave out");
  }
  return nullptr;
}

Simulator::Device* Simulator::findDevice(std::string_view key) {
  for (Device& device : devices_) {
    if (device.path == key || (!device.config.serial.empty() && device.config.serial == key)) {
      return &device;
    }
  }
  return nullptr;
}

// --- hidapi -----------------------------------------------------------------------------------

int Simulator::init() {
  ensureInit("hid_init");
  return 0;
}

int Simulator::exit() {
  if (!handles_.empty()) {
    misuse("hid_exit while " + std::to_string(handles_.size()) + " handle(s) are open");
  }
  int result = 0;
  if (failExit_.take()) {
    result = -1;
    globalError_ = L"Simulated failure of hid_exit";
    note("fault", "exit-failed");
  }
  initialized_ = false;
  note("exit", "result=" + std::to_string(result));
  return result;
}

hid_device_info* Simulator::enumerate(unsigned short vendorId, unsigned short productId) {
  tick();
  ensureInit("hid_enumerate");
  hid_device_info* head = nullptr;
  hid_device_info** tail = &head;
  int listed = 0;
  for (const Device& device : devices_) {
    const DeviceConfig& c = device.config;
    if (!device.plugged) continue;
    if (vendorId != 0 && c.vendorId != vendorId) continue;
    if (productId != 0 && c.productId != productId) continue;
    auto* entry = static_cast<hid_device_info*>(std::calloc(1, sizeof(hid_device_info)));
    if (!entry) break;
    // libusb reads the strings from the device, which it must open for that.
    const bool noStrings = libusb() && c.denied;
    entry->path = strdup(device.path.c_str());
    entry->vendor_id = c.vendorId;
    entry->product_id = c.productId;
    entry->serial_number = c.nullSerial || noStrings ? nullptr : copyWide(device.serial);
    entry->release_number = c.releaseNumber;
    entry->manufacturer_string =
        c.nullManufacturer || noStrings ? nullptr : copyWide(device.manufacturer);
    entry->product_string = c.nullProduct || noStrings ? nullptr : copyWide(device.product);
    entry->usage_page = c.usagePage;
    entry->usage = c.usage;
    entry->interface_number = c.interfaceNumber;
    entry->bus_type = HID_API_BUS_USB;
    if (libusb()) {
      // libusb lists the newest device on the bus first.
      entry->next = head;
      head = entry;
    } else {
      *tail = entry;
      tail = &entry->next;
    }
    ++listed;
  }
  if (head) enumerations_.insert(head);
  note("enumerate",
       "vid=" + hex4(vendorId) + " pid=" + hex4(productId) + " listed=" + std::to_string(listed));
  return head;
}

void Simulator::freeEnumeration(hid_device_info* list) {
  if (!list) return;
  if (enumerations_.erase(list) == 0) {
    // Not ours, or freed before: freeing it again would corrupt the heap.
    misuse("hid_free_enumeration of a list that is not outstanding (freed twice?)");
    return;
  }
  while (list) {
    hid_device_info* next = list->next;
    std::free(list->path);
    std::free(list->serial_number);
    std::free(list->manufacturer_string);
    std::free(list->product_string);
    std::free(list);
    list = next;
  }
}

hid_device* Simulator::openPath(const char* path) {
  tick();
  ensureInit("hid_open_path");
  if (!path) {
    misuse("hid_open_path with a NULL path");
    globalError_ = L"No path given";
    return nullptr;
  }
  const std::string_view wanted(path);
  size_t index = devices_.size();
  for (size_t i = 0; i < devices_.size(); ++i) {
    if (devices_[i].path == wanted) index = i;
  }
  if (index == devices_.size() || !devices_[index].plugged) {
    globalError_ = L"No such device: " + widen(wanted);
    note("open", "path=" + quoted(wanted) + " result=failed error=\"no such device\"");
    return nullptr;
  }
  Device& device = devices_[index];
  const bool withoutRights = device.config.denied && windows();
  if (device.config.denied && !withoutRights) {
    // What hidraw gives a user without access to the node: open(2) fails with EACCES, and
    // hidapi's text is strerror's. The libusb back end keeps neither errno nor a text.
    globalError_ = L"Permission denied";
    note("open", "path=" + device.path + " result=failed error=\"permission denied\"");
    if (!libusb()) errno = EACCES;
    return nullptr;
  }
  if (device.config.failOpens.take()) {
    globalError_ = L"Simulated failure: open refused";
    note("fault", "open-refused path=" + device.path);
    note("open", "path=" + device.path + " result=failed error=\"open refused\"");
    return nullptr;
  }
  const int64_t t = now();
  Handle handle;
  handle.id = nextHandleId_++;
  handle.device = index;
  handle.generation = device.generation;
  handle.openedUs = t;
  handle.nextFrame = lastDueFrame(device, t) + 1;
  handle.withoutRights = withoutRights;
  if (libusb() && framePeriodUs(device) > 0 && handle.nextFrame > 1) {
    for (int64_t k = 1; k <= std::min(kReportsHeldSincePlug, handle.nextFrame - 1); ++k) {
      push(handle, telemetryReport(device, k));
    }
  }
  const uint64_t id = handle.id;
  handles_.emplace(id, std::move(handle));
  maxOpenHandles_ = std::max(maxOpenHandles_, int(handles_.size()));
  note("open", describe(handles_.at(id)) + (withoutRights ? " rights=none" : "") + " result=ok");
  return handlePointer(id);
}

int Simulator::setNonblocking(hid_device* device, int nonblock) {
  Handle* handle = lookup(device, "hid_set_nonblocking");
  if (!handle) return -1;
  Device& d = devices_[handle->device];
  if (d.config.failNonblocking.take()) {
    handle->error = L"Simulated failure: hid_set_nonblocking refused";
    note("fault", "nonblock-refused " + describe(*handle));
    return -1;
  }
  handle->nonblocking = nonblock != 0;
  note("nonblock", describe(*handle) + " value=" + std::to_string(nonblock));
  return 0;
}

int Simulator::read(hid_device* device, unsigned char* data, size_t length, ReadWait& wait) {
  tick();
  Handle* handle = lookup(device, "hid_read");
  if (!handle) return -1;
  if (!data && length > 0) {
    misuse("hid_read with a NULL buffer " + describe(*handle));
    handle->error = L"No buffer given";
    return -1;
  }
  if (!live(*handle)) {
    // hidapi's hidraw back end: the poll of the first read after the unplug fails, later reads
    // and writes get the kernel's ENODEV.
    handle->error = handle->sawUnplug ? kNoSuchDevice : kPollDisconnected;
    handle->sawUnplug = true;
    return -1;
  }
  if (handle->withoutRights) {
    handle->error = kWindowsReadDenied;
    return -1;
  }
  const int64_t t = now();
  pump(handle->device, t);
  wait.blocking = !handle->nonblocking;
  if (handle->queue.empty()) {
    const Device& d = devices_[handle->device];
    int64_t due = INT64_MAX;
    if (const int64_t period = framePeriodUs(d); period > 0) {
      due = d.frameEpochUs + handle->nextFrame * period;
    }
    for (const auto& answer : d.answers) due = std::min(due, answer.dueUs);
    wait.untilDueUs = due == INT64_MAX ? INT64_MAX : std::max<int64_t>(0, due - t);
    return 0;
  }
  Report report = std::move(handle->queue.front());
  handle->queue.pop_front();
  const size_t n = std::min(length, report.size());
  if (n > 0) std::memcpy(data, report.data(), n);
  return int(n);
}

int Simulator::write(hid_device* device, const unsigned char* data, size_t length) {
  tick();
  Handle* handle = lookup(device, "hid_write");
  if (!handle) return -1;
  const std::span<const uint8_t> bytes(data, data ? length : 0);
  const std::string head = describe(*handle) + " len=" + std::to_string(length);
  // The text leaves out the report number and any zero padding at the end; hex has every byte.
  std::span<const uint8_t> payload = bytes.empty() ? bytes : bytes.subspan(1);
  while (!payload.empty() && payload.back() == 0) payload = payload.first(payload.size() - 1);
  const std::string body = " text=\"" + escapeBytes(payload) + "\" hex=" + hexBytes(bytes);
  auto refuse = [&](const wchar_t* why, const std::string& reason) {
    handle->error = why;
    note("write", head + " result=-1 error=" + quoted(reason) + body);
    return -1;
  };
  if (!data || length == 0) {
    misuse("hid_write with no data " + describe(*handle));
    return refuse(L"Nothing to write", "nothing to write");
  }
  if (data[0] != 0) {
    misuse("hid_write without report number 0 in front (first byte " + hexBytes(bytes.first(1)) +
           ") " + describe(*handle));
    return refuse(L"This device uses no numbered reports; the first byte must be 0",
                  "report number is not 0");
  }
  if (!live(*handle)) {
    handle->sawUnplug = true;
    return refuse(kNoSuchDevice, "unplugged");
  }
  if (length > kMaxReportLength) {
    return refuse(L"Report longer than the device's 64-byte output report", "too long");
  }
  if (handle->withoutRights) return refuse(kWindowsWriteDenied, "access denied");
  Device& d = devices_[handle->device];
  if (d.config.failWrites.take()) {
    note("fault", "write-failed " + describe(*handle));
    return refuse(L"Simulated failure: write refused", "simulated failure");
  }
  const int64_t t = now();
  // Frames that fell due before this command must show the state before it.
  pump(handle->device, t);
  note("write", head + " result=" + std::to_string(length) + body);
  dispatch(handle->device, bytes.subspan(1), t);
  return int(length);
}

void Simulator::close(hid_device* device) {
  Handle* handle = lookup(device, "hid_close");
  if (!handle) return;
  note("close", describe(*handle) + " dropped=" + std::to_string(handle->dropped));
  const uint64_t id = handle->id;
  handles_.erase(id);
}

const wchar_t* Simulator::error(hid_device* device) {
  static const wchar_t kInvalid[] = L"Invalid device handle";
  // Looked up on every stack: a closed or foreign handle is misuse even where the text is fixed.
  Handle* handle = device ? lookup(device, "hid_error") : nullptr;
  if (libusb()) return kLibusbNoError;
  if (!device) return globalError_.empty() ? L"Success" : globalError_.c_str();
  if (!handle) return kInvalid;
  return handle->error.empty() ? L"Success" : handle->error.c_str();
}

// --- reports ----------------------------------------------------------------------------------

int64_t Simulator::framePeriodUs(const Device& device) const {
  if (!device.fan || device.config.rate <= 0) return 0;
  return 1000000 / device.config.rate;
}

int64_t Simulator::lastDueFrame(const Device& device, int64_t nowUs) const {
  const int64_t period = framePeriodUs(device);
  if (period == 0 || nowUs < device.frameEpochUs) return 0;
  return (nowUs - device.frameEpochUs) / period;
}

bool Simulator::receives(const Handle& handle, size_t deviceIndex) const {
  // A handle opened without rights can never read: what it would queue only fills it up.
  return handle.device == deviceIndex && live(handle) && !handle.withoutRights;
}

void Simulator::pump(size_t deviceIndex, int64_t nowUs) {
  Device& device = devices_[deviceIndex];
  for (auto& [id, handle] : handles_) {
    if (receives(handle, deviceIndex)) deliverFrames(handle, device, nowUs);
  }
  if (device.answers.empty()) return;
  std::vector<PendingAnswer> later;
  for (PendingAnswer& answer : device.answers) {
    if (answer.dueUs > nowUs) {
      later.push_back(std::move(answer));
      continue;
    }
    for (auto& [id, handle] : handles_) {
      if (receives(handle, deviceIndex) && handle.openedUs <= answer.dueUs) {
        push(handle, answer.report);
      }
    }
  }
  device.answers = std::move(later);
}

void Simulator::deliverFrames(Handle& handle, Device& device, int64_t nowUs) {
  if (framePeriodUs(device) == 0) return;
  const int64_t last = lastDueFrame(device, nowUs);
  if (last < handle.nextFrame) return;
  // After a long quiet spell only one queue-full of frames can survive (the oldest on hidraw, the
  // newest on libusb); making the others would cost time for nothing.
  const int64_t bound = config_.queueBound;
  int64_t first = handle.nextFrame;
  int64_t end = last;
  if (dropsOldest()) {
    first = std::max(first, last - bound + 1);
  } else {
    end = std::min(last, first + std::max<int64_t>(0, bound - int64_t(handle.queue.size())) - 1);
  }
  const int64_t skipped = (last - handle.nextFrame + 1) - (end - first + 1);
  if (skipped > 0) {
    if (handle.dropped == 0) note("overflow", describe(handle) + " " + overflowText());
    handle.dropped += skipped;
    droppedReports_ += skipped;
  }
  for (int64_t k = first; k <= end; ++k) push(handle, telemetryReport(device, k));
  handle.nextFrame = last + 1;
}

Report Simulator::telemetryReport(const Device& device, int64_t frame) const {
  const DeviceConfig& c = device.config;
  const int64_t t = device.frameEpochUs + frame * framePeriodUs(device);
  Report64 bytes = (c.garbageEvery > 0 && frame % c.garbageEvery == 0) ? device.fan->garbageFrame()
                                                                       : device.fan->frame(t);
  const size_t size =
      (c.shortEvery > 0 && frame % c.shortEvery == 0) ? kShortReportSize : kReportSize;
  if (c.stamp) stampFrame(bytes, t);
  return Report(bytes.begin(), bytes.begin() + ptrdiff_t(size));
}

bool Simulator::dropsOldest() const { return config_.stack != Stack::kHidraw; }

std::string Simulator::overflowText() const {
  return dropsOldest() ? "(oldest reports dropped)" : "(new reports dropped while full)";
}

void Simulator::push(Handle& handle, Report report) {
  if (handle.queue.size() >= size_t(config_.queueBound)) {
    if (handle.dropped++ == 0) note("overflow", describe(handle) + " " + overflowText());
    ++droppedReports_;
    // hidraw keeps what it has and drops the newcomer; libusb and Windows drop the oldest.
    if (!dropsOldest()) return;
    handle.queue.pop_front();
  }
  handle.queue.push_back(std::move(report));
}

void Simulator::dispatch(size_t deviceIndex, std::span<const uint8_t> payload, int64_t nowUs) {
  Device& device = devices_[deviceIndex];
  const std::string sn = "sn=" + quoted(device.config.serial);
  if (device.fan) {
    // Output reports may be padded with zeros; the command text ends at the first one.
    const auto end = std::find(payload.begin(), payload.end(), uint8_t(0));
    const std::string text(payload.begin(), end);
    for (const auto& result : device.fan->apply(text, nowUs)) {
      if (result.rejected) {
        note("reject",
             sn + " command=" + quoted(result.command) + " reason=" + quoted(result.text));
      } else {
        note("state", sn + " " + result.text);
      }
    }
    return;
  }
  if (device.config.kind != DeviceKind::kMeter) return;
  const MeterQuery query = classifyQuery(payload);
  note("query", sn + " frame=" + queryName(query));
  const AnswerMode mode = device.config.answer;
  const int64_t due = nowUs + int64_t(device.config.answerDelayMs) * 1000;
  switch (query) {
    case MeterQuery::kFirmware:
      if (mode == AnswerMode::kAll || mode == AnswerMode::kFirmwareOnly) {
        const Report64 answer = firmwareAnswer(device.config.firmware);
        device.answers.push_back({due, Report(answer.begin(), answer.end())});
      } else {
        note("fault", "unanswered " + sn + " frame=fwReport");
      }
      break;
    case MeterQuery::kSerial:
    case MeterQuery::kSerialTypeA: {
      const bool typeA = expectsTypeA(device.config.product);
      if (typeA != (query == MeterQuery::kSerialTypeA)) {
        misuse(std::string("meter ") + quoted(device.config.product) + " " + sn + " got " +
               queryName(query) + ", it answers " + (typeA ? "snReportTypeA" : "snReport"));
        break;
      }
      if (mode == AnswerMode::kAll || mode == AnswerMode::kSerialOnly) {
        const Report64 answer = serialAnswer(device.config.serial);
        device.answers.push_back({due, Report(answer.begin(), answer.end())});
      } else {
        note("fault", "unanswered " + sn + " frame=" + queryName(query));
      }
      break;
    }
    case MeterQuery::kUnknown:
      note("reject", sn + " reason=\"not a query frame\"");
      break;
  }
}

// --- faults and control -----------------------------------------------------------------------

void Simulator::unplug(Device& device) {
  if (!device.plugged) return;
  device.plugged = false;
  ++device.generation;
  device.answers.clear();
  for (auto& [id, handle] : handles_) {
    if (&devices_[handle.device] == &device) handle.queue.clear();
  }
  note("fault", "unplug path=" + device.path + " sn=" + quoted(device.config.serial));
}

void Simulator::replug(Device& device) {
  if (device.plugged) return;
  device.plugged = true;
  device.frameEpochUs = now();
  note("fault", "replug path=" + device.path + " sn=" + quoted(device.config.serial));
}

bool Simulator::inject(size_t deviceIndex, std::string_view kind, std::string& error) {
  Device& device = devices_[deviceIndex];
  const int64_t t = now();
  Report report;
  if (kind == "frame" || kind == "short") {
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
  pump(deviceIndex, t);
  int handles = 0;
  for (auto& [id, handle] : handles_) {
    if (receives(handle, deviceIndex)) {
      push(handle, report);
      ++handles;
    }
  }
  note("fault", "inject kind=" + std::string(kind) + " sn=" + quoted(device.config.serial) +
                    " handles=" + std::to_string(handles));
  return true;
}

void Simulator::setRate(size_t deviceIndex, int rate) {
  Device& device = devices_[deviceIndex];
  const int64_t t = now();
  pump(deviceIndex, t);
  device.config.rate = rate;
  device.frameEpochUs = t;
  for (auto& [id, handle] : handles_) {
    if (handle.device == deviceIndex) handle.nextFrame = 1;
  }
}

bool Simulator::command(std::string_view line, std::string& error) {
  line = trim(line);
  if (line.empty() || line.front() == '#') return true;
  const size_t space = line.find_first_of(" \t");
  const std::string_view verb = line.substr(0, space);
  const std::string_view rest =
      space == std::string_view::npos ? std::string_view() : trim(line.substr(space));
  if (verb == "reset") {
    const std::string config(rest);
    if (!reset(rest.empty() ? nullptr : config.c_str(), error)) return false;
    return true;
  }
  if (verb == "log") {
    note("note", quoted(rest));
    return true;
  }
  const auto args = words(rest);
  if (verb == "fail_exit") {
    if (args.size() != 1) {
      error = "usage: fail_exit N|always";
      return false;
    }
    return control(verb, {}, args[0], error);
  }
  if (args.empty() || args.size() > 2) {
    error = "usage: " + std::string(verb) + " DEVICE [ARGUMENT]";
    return false;
  }
  return control(verb, args[0], args.size() > 1 ? args[1] : std::string_view(), error);
}

bool Simulator::control(std::string_view verb, std::string_view deviceKey,
                        std::string_view argument, std::string& error) {
  const std::string line = std::string(verb) + (deviceKey.empty() ? "" : " ") +
                           std::string(deviceKey) + (argument.empty() ? "" : " ") +
                           std::string(argument);
  auto done = [&] {
    note("control", quoted(line));
    return true;
  };
  auto fail = [&](std::string why) {
    error = std::move(why);
    return false;
  };
  if (verb == "fail_exit") {
    auto count = parseFaultCount(argument);
    if (!count) return fail("fail_exit: expected a count or \"always\"");
    failExit_ = *count;
    return done();
  }
  Device* device = findDevice(deviceKey);
  if (!device) return fail("no device " + std::string(deviceKey));
  const auto index = size_t(device - devices_.data());
  if (verb == "unplug" || verb == "replug") {
    if (!argument.empty()) return fail(std::string(verb) + " takes no argument");
    verb == "unplug" ? unplug(*device) : replug(*device);
    return done();
  }
  if (verb == "deny" || verb == "allow") {
    if (!argument.empty()) return fail(std::string(verb) + " takes no argument");
    device->config.denied = verb == "deny";
    return done();
  }
  if (verb == "fail_writes" || verb == "fail_open" || verb == "fail_nonblock") {
    auto count = parseFaultCount(argument);
    if (!count) return fail(std::string(verb) + ": expected a count or \"always\"");
    (verb == "fail_writes" ? device->config.failWrites
     : verb == "fail_open" ? device->config.failOpens
                           : device->config.failNonblocking) = *count;
    return done();
  }
  if (verb == "inject") {
    if (!inject(index, argument, error)) return false;
    return done();
  }
  if (verb == "answer") {
    if (device->config.kind != DeviceKind::kMeter) return fail("answer: not a meter");
    auto mode = parseAnswerMode(argument);
    if (!mode) return fail("answer: expected all, none, fw or sn");
    device->config.answer = *mode;
    return done();
  }
  if (verb == "rate") {
    if (!device->fan) return fail("rate: not a fan");
    auto value = parseInteger(argument);
    if (!value || *value < 0 || *value > kMaxRate) return fail("rate: expected 0..200");
    setRate(index, int(*value));
    return done();
  }
  if (verb == "gear") {
    if (!device->fan) return fail("gear: not a fan");
    auto value = parseInteger(argument);
    if (!value || *value < 0 || *value > 4) return fail("gear: expected 0..4");
    pump(index, now());
    device->fan->setGear(int(*value));
    return done();
  }
  return fail("unknown command " + std::string(verb));
}

int Simulator::openHandlesOf(std::string_view key) const {
  const auto found = std::find_if(devices_.begin(), devices_.end(), [&](const Device& device) {
    return device.path == key || (!device.config.serial.empty() && device.config.serial == key);
  });
  if (found == devices_.end()) return -1;
  const auto index = size_t(found - devices_.begin());
  return int(std::count_if(handles_.begin(), handles_.end(),
                           [&](const auto& entry) { return entry.second.device == index; }));
}

bool Simulator::fanState(std::string_view key, aerolux_sim_fan_state_t& out, std::string& error) {
  Device* device = findDevice(key);
  if (!device || !device->fan) {
    error = "no fan " + std::string(key);
    return false;
  }
  const FanModel& fan = *device->fan;
  out = {};
  out.gear = fan.gear();
  std::copy(fan.gearPwm().begin(), fan.gearPwm().end(), out.gear_pwm);
  out.pwm = fan.pwmAt(now());
  out.curve_seconds = fan.curveSeconds();
  out.curve_count = int(fan.curve().size());
  std::copy(fan.curve().begin(), fan.curve().end(), out.curve);
  out.upload_samples = fan.pendingSamples();
  out.saved_curves = fan.savedCurves();
  out.accepted_commands = fan.acceptedCommands();
  out.rejected_commands = fan.rejectedCommands();
  return true;
}

}  // namespace aerolux::sim
