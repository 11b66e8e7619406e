/*
 * Carries out hidapi calls against a simulated bus and records them as notes on that bus. Calls
 * that can meet new events first run tick(), which executes waiting control lines and then applies
 * timed faults; handle arguments go through lookup(), which turns a bad handle into a misuse note.
 * Reads and writes let the pump produce the reports that are due before they look at the queue or
 * change the device. A configuration, whether from the environment, a reset call or a control
 * line, takes effect through apply(), which rebuilds the devices and closes the handles. The
 * methods share bus_ and do not lock mutex() themselves.
 */
#include "simulator.h"

#include <hidapi/hidapi.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "control_language.h"
#include "sim_text.h"

namespace aerolux::sim {
namespace {

// Handles are numbers dressed as pointers: hid_device is opaque to its users, and a handle that
// was never memory cannot be read after its close, so every use after close is detected for
// certain, without keeping closed handles around.
constexpr uintptr_t kHandleBase = 0x5AE00000;
constexpr uintptr_t kHandleStep = 16;

// Handle 1 becomes 0x5AE00010 and handle 3 becomes 0x5AE00030; lookup() does the reverse. The
// result must never be dereferenced.
hid_device* handlePointer(uint64_t id) {
  return reinterpret_cast<hid_device*>(kHandleBase + uintptr_t(id) * kHandleStep);
}

constexpr size_t kMaxReportLength = 65;  // report number + the 64-byte report

// Allocates with malloc because freeEnumeration() releases the strings with free. Returns NULL
// when memory runs out, which leaves the entry without that string.
wchar_t* copyWide(const std::wstring& text) {
  auto* copy = static_cast<wchar_t*>(std::malloc((text.size() + 1) * sizeof(wchar_t)));
  if (!copy) return nullptr;
  std::copy(text.begin(), text.end(), copy);
  copy[text.size()] = L'\0';
  return copy;
}

// The mask keeps the result at six characters plus the terminator, which fits the buffer.
std::string hex4(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04x", value & 0xFFFF);
  return text;
}

}  // namespace

Simulator& Simulator::instance() {
  // Never destroyed: a console's static objects may still call hid_exit while the process ends.
  static Simulator* simulator = new Simulator;
  return *simulator;
}

// Leaked on purpose like the instance, so that it can still be locked while static objects are
// being destroyed.
std::mutex& Simulator::mutex() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}

Simulator::Simulator() {
  // Comes before apply(), so that the log file is already open when the first reset note is
  // written.
  attachFromEnvironment();
  std::string error;
  auto config = loadConfig(std::getenv("AEROLUX_SIM"), error);
  if (!config) {
    std::fprintf(stderr, "aerolux-sim: AEROLUX_SIM: %s; no device is simulated.\n", error.c_str());
    // Falls back to a bus with no devices, so that a mistake in the text cannot pass for the
    // default bus. The config-error note has to follow, since apply() clears the log memory.
    apply(SimConfig{}, "AEROLUX_SIM");
    bus_.note("config-error", quotedText(error));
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
    // Stored before the file is opened, so a path that cannot be written is reported once and not
    // again on every reset with the same value.
    logPath_ = wantedLog;
    if (wantedLog.empty()) {
      bus_.log.closeFile();
    } else if (!bus_.log.openFile(wantedLog.c_str())) {
      std::fprintf(stderr, "aerolux-sim: cannot write the log file %s\n", wantedLog.c_str());
    }
  }
  const char* controlPath = std::getenv("AEROLUX_SIM_CONTROL");
  const std::string wantedControl = controlPath ? controlPath : "";
  if (wantedControl != control_.path()) control_.setPath(wantedControl);
}

// Replaces the whole simulated state. The clock fields are set before bus_.now() is called, and
// that one start value then serves as the reset time, the frame epoch of the devices and the start
// time of the fans, so that they all count from the same instant.
void Simulator::apply(SimConfig config, std::string_view source) {
  bus_.config = std::move(config);
  bus_.manualBaseUs = monotonicMicros();
  bus_.clockOffsetUs = 0;
  const int64_t start = bus_.now();
  bus_.resetUs = start;
  // Handle numbers go on counting, so a handle from before the reset is recognised as closed.
  bus_.handles.clear();
  // Handles refer to devices by index, so they are cleared together with the devices; a surviving
  // handle would point at whichever device now has that index.
  bus_.devices.clear();
  for (size_t i = 0; i < bus_.config.devices.size(); ++i) {
    SimDevice device;
    // A copy of its own: the fault counters in it are used up by opens and writes, while the list
    // in bus_.config keeps the numbers as configured.
    device.config = bus_.config.devices[i];
    device.path = bus_.stack().path(i);
    device.serial = widen(device.config.serial);
    device.manufacturer = widen(device.config.manufacturer);
    device.product = widen(device.config.product);
    device.plugged = device.config.plugged;
    device.frameEpochUs = start;
    if (device.config.kind == DeviceKind::kFan) {
      // Adding the index gives the fans different seeds that are still repeatable: with seed 1,
      // the fan at index 0 gets 1 and a fan at index 2 gets 3.
      FanModel& fan =
          device.fan.emplace(device.config.serial, device.config.gear, bus_.config.seed + i, start);
      if (device.config.onBattery) fan.setSupply(FanModel::Supply::kBattery);
      fan.holdSupply(device.config.heldSupplyCentivolts);
      fan.holdBattery(device.config.heldBatteryCentivolts);
    }
    bus_.devices.push_back(std::move(device));
  }
  initialized_ = false;
  // Copied out of the configuration because exit() counts it down and the fail_exit control verb
  // overwrites it.
  bus_.failExit = bus_.config.failExit;
  globalError_.clear();
  maxOpenHandles_ = 0;
  bus_.misuseCount = 0;
  bus_.droppedReports = 0;
  // Done right before the reset note, so that the memory log of the new run begins with that note.
  bus_.log.clearMemory();
  bus_.note("reset", "source=" + std::string(source) +
                         " devices=" + std::to_string(bus_.devices.size()) +
                         (bus_.config.manualClock ? " clock=manual" : ""));
}

// With a NULL config the environment is read again. The text is parsed before anything is touched,
// so on a mistake the running simulation, its handles and its log stay as they were and error says
// why.
bool Simulator::reset(const char* config, std::string& error) {
  auto parsed = config ? parseConfig(config, error) : loadConfig(std::getenv("AEROLUX_SIM"), error);
  if (!parsed) return false;
  attachFromEnvironment();
  apply(std::move(*parsed), config ? "reset" : "AEROLUX_SIM");
  return true;
}

void Simulator::tick() {
  if (!inControl_) {
    // A control line may itself reset the simulator; it must not poll again meanwhile.
    inControl_ = true;
    // Polling is given the monotonic clock instead of bus_.now(), so it does not depend on the
    // simulated time. A line that fails is noted and the lines after it still run.
    for (const std::string& line : control_.poll(monotonicMicros())) {
      std::string error;
      if (!command(line, error)) {
        bus_.note("control-error", quotedText(line) + " error=" + quotedText(error));
      }
    }
    inControl_ = false;
  }
  // Runs after the control lines, so that a reset or clock change made by one of them already
  // counts here.
  faults_.applyTimed(bus_.now());
}

// Notes the first use after a reset or hid_exit, naming the call that caused it: enumerating or
// opening initializes implicitly when hid_init was not called.
void Simulator::ensureInit(const char* by) {
  if (initialized_) return;
  initialized_ = true;
  bus_.note("init", by);
}

// Turns a caller's handle into its record, or notes the misuse under the operation's name and
// returns nullptr. The pointer refers to the entry inside bus_.handles, so it is good only until
// that handle is closed or the simulator is reset.
SimHandle* Simulator::lookup(hid_device* device, const char* operation) {
  const auto value = reinterpret_cast<uintptr_t>(device);
  if (!device) {
    bus_.misuse(std::string(operation) + " with a NULL handle");
    return nullptr;
  }
  // The comparison comes first because the unsigned subtraction would wrap for smaller values.
  // 0x5AE00038 is refused since it leaves a remainder of 8.
  if (value < kHandleBase || (value - kHandleBase) % kHandleStep != 0) {
    bus_.misuse(std::string(operation) + " with a handle the simulator never gave out");
    return nullptr;
  }
  const uint64_t id = (value - kHandleBase) / kHandleStep;
  if (auto it = bus_.handles.find(id); it != bus_.handles.end()) return &it->second;
  // Numbers are given out in ascending order and not reused, so one below nextHandleId_ that is
  // missing from the map must have been closed, by hid_close or by a reset. Number 0 counts as
  // never given out.
  if (id > 0 && id < nextHandleId_) {
    bus_.misuse(std::string(operation) + " on handle=" + std::to_string(id) + " after its close");
  } else {
    bus_.misuse(std::string(operation) + " with a handle the simulator never gave out");
  }
  return nullptr;
}

// --- hidapi -----------------------------------------------------------------------------------

int Simulator::init() {
  ensureInit("hid_init");
  return 0;
}

// Handles left open are noted as misuse but not closed here. A simulated failure changes the
// result and the global error text; the simulator counts as uninitialized afterwards either way.
int Simulator::exit() {
  if (!bus_.handles.empty()) {
    bus_.misuse("hid_exit while " + std::to_string(bus_.handles.size()) + " handle(s) are open");
  }
  int result = 0;
  if (bus_.failExit.take()) {
    result = -1;
    globalError_ = L"Simulated failure of hid_exit";
    bus_.note("fault", "exit-failed");
  }
  initialized_ = false;
  bus_.note("exit", "result=" + std::to_string(result));
  return result;
}

// Builds the list that hid_enumerate returns, where an ID of 0 matches any device. Unplugged
// devices are left out. When nothing matches, the result is NULL and there is nothing to free.
hid_device_info* Simulator::enumerate(unsigned short vendorId, unsigned short productId) {
  tick();
  ensureInit("hid_enumerate");
  const StackPolicy& stack = bus_.stack();
  hid_device_info* head = nullptr;
  hid_device_info** tail = &head;
  int listed = 0;
  for (const SimDevice& device : bus_.devices) {
    const DeviceConfig& c = device.config;
    if (!device.plugged) continue;
    if (vendorId != 0 && c.vendorId != vendorId) continue;
    if (productId != 0 && c.productId != productId) continue;
    // Zeroed memory makes next NULL, which ends the list when entries are appended.
    auto* entry = static_cast<hid_device_info*>(std::calloc(1, sizeof(hid_device_info)));
    // Running out of memory ends the list early; the entries built so far are still returned and
    // can be freed.
    if (!entry) break;
    // A denied device is still listed with its path and IDs; whether its strings can be read is up
    // to the stack.
    const bool noStrings = c.denied && !stack.stringsWhenDenied;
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
    // Putting new entries at the front reverses the order: devices A, B, C are listed as C, B, A.
    // Otherwise tail points at the next field to fill, so the configured order is kept.
    if (stack.listsNewestFirst) {
      entry->next = head;
      head = entry;
    } else {
      *tail = entry;
      tail = &entry->next;
    }
    ++listed;
  }
  // Remembers the head so that freeEnumeration() can tell an outstanding list from a foreign one
  // or one freed before.
  if (head) enumerations_.insert(head);
  bus_.note("enumerate", "vid=" + hex4(vendorId) + " pid=" + hex4(productId) +
                             " listed=" + std::to_string(listed));
  return head;
}

void Simulator::freeEnumeration(hid_device_info* list) {
  if (!list) return;
  // Only the head of a list is registered, so a pointer to a later entry is refused as well.
  if (enumerations_.erase(list) == 0) {
    // Not ours, or freed before: freeing it again would corrupt the heap.
    bus_.misuse("hid_free_enumeration of a list that is not outstanding (freed twice?)");
    return;
  }
  while (list) {
    // Must be read before the entry is freed. The strings may be NULL, which free accepts.
    hid_device_info* next = list->next;
    std::free(list->path);
    std::free(list->serial_number);
    std::free(list->manufacturer_string);
    std::free(list->product_string);
    std::free(list);
    list = next;
  }
}

// Checks in the order missing or unplugged, denied, then simulated refusal. Because of this order
// a failOpens count is used up only by opens that would otherwise have succeeded.
hid_device* Simulator::openPath(const char* path) {
  tick();
  ensureInit("hid_open_path");
  if (!path) {
    bus_.misuse("hid_open_path with a NULL path");
    globalError_ = L"No path given";
    return nullptr;
  }
  const std::string_view wanted(path);
  // An index equal to the number of devices means that no path matched.
  size_t index = bus_.devices.size();
  for (size_t i = 0; i < bus_.devices.size(); ++i) {
    if (bus_.devices[i].path == wanted) index = i;
  }
  if (index == bus_.devices.size() || !bus_.devices[index].plugged) {
    globalError_ = L"No such device: " + widen(wanted);
    bus_.note("open", "path=" + quotedText(wanted) + " result=failed error=\"no such device\"");
    return nullptr;
  }
  SimDevice& device = bus_.devices[index];
  const DeniedOpen denied = bus_.stack().deniedOpen;
  // Some stacks let the open succeed on a denied device; the handle is then marked, and read() and
  // write() refuse with the stack's own texts.
  const bool withoutRights = device.config.denied && denied == DeniedOpen::kOpenWithoutRights;
  if (device.config.denied && !withoutRights) {
    globalError_ = L"Permission denied";
    bus_.note("open", "path=" + device.path + " result=failed error=\"permission denied\"");
    // Set last, since the allocations and logging before it may change errno themselves.
    if (denied == DeniedOpen::kFailWithEacces) errno = EACCES;
    return nullptr;
  }
  if (device.config.failOpens.take()) {
    globalError_ = L"Simulated failure: open refused";
    bus_.note("fault", "open-refused path=" + device.path);
    bus_.note("open", "path=" + device.path + " result=failed error=\"open refused\"");
    return nullptr;
  }
  // Failed opens return earlier and use up no number.
  const uint64_t id = nextHandleId_++;
  SimHandle handle(id, index,
                   ReportQueue(size_t(bus_.config.reportsPerHandle()), bus_.stack().whenFull));
  handle.generation = device.generation;
  handle.withoutRights = withoutRights;
  pump_.startHandle(handle, bus_.now());
  // The local handle has been moved from at this point, so the note below must describe the stored
  // one.
  const SimHandle& opened = bus_.handles.emplace(id, std::move(handle)).first->second;
  maxOpenHandles_ = std::max(maxOpenHandles_, int(bus_.handles.size()));
  bus_.note("open", bus_.describe(opened) + (withoutRights ? " rights=none" : "") + " result=ok");
  return handlePointer(id);
}

int Simulator::setNonblocking(hid_device* device, int nonblock) {
  SimHandle* handle = lookup(device, "hid_set_nonblocking");
  if (!handle) return -1;
  SimDevice& d = bus_.devices[handle->device];
  // A refused call leaves the handle in its previous mode.
  if (d.config.failNonblocking.take()) {
    handle->error = L"Simulated failure: hid_set_nonblocking refused";
    bus_.note("fault", "nonblock-refused " + bus_.describe(*handle));
    return -1;
  }
  handle->nonblocking = nonblock != 0;
  bus_.note("nonblock", bus_.describe(*handle) + " value=" + std::to_string(nonblock));
  return 0;
}

// Never sleeps itself. Returns the number of bytes copied, -1 on an error, or 0 with wait filled
// in when no report is queued, so that the caller can decide whether to wait and for how long.
int Simulator::read(hid_device* device, unsigned char* data, size_t length, ReadWait& wait) {
  // Has to come before lookup(): a control line run by tick() may reset the simulator, which would
  // leave an earlier handle pointer dangling.
  tick();
  SimHandle* handle = lookup(device, "hid_read");
  if (!handle) return -1;
  if (!data && length > 0) {
    bus_.misuse("hid_read with a NULL buffer " + bus_.describe(*handle));
    handle->error = L"No buffer given";
    return -1;
  }
  if (!bus_.live(*handle)) {
    const StackPolicy& stack = bus_.stack();
    // The first read to notice the unplugging can have a different text from later ones. A write
    // that notices it first also sets sawUnplug, so the next read then gives the later text.
    handle->error = handle->sawUnplug ? stack.unplugged : stack.firstReadUnplugged;
    handle->sawUnplug = true;
    return -1;
  }
  if (handle->withoutRights) {
    handle->error = bus_.stack().readDenied;
    return -1;
  }
  const int64_t t = bus_.now();
  // Brings the queue up to date first, so that a report already due is returned now and not
  // reported as something to wait for.
  pump_.pump(handle->device, t);
  wait.blocking = !handle->nonblocking;
  if (handle->queue.empty()) {
    wait.untilDueUs = pump_.untilDue(*handle, t);
    return 0;
  }
  const Report report = handle->queue.pop();
  // The report has left the queue, so what does not fit is lost: reading 8 bytes of a 64-byte
  // report discards the other 56.
  const size_t n = std::min(length, report.size());
  if (n > 0) std::memcpy(data, report.data(), n);
  return int(n);
}

// Refusals go through refuse(), which stores the error text on the handle and notes the attempt
// with its bytes. The simulated failure is tested last, so a failWrites count is not used up by
// writes that would be refused anyway.
int Simulator::write(hid_device* device, const unsigned char* data, size_t length) {
  tick();
  SimHandle* handle = lookup(device, "hid_write");
  if (!handle) return -1;
  // A NULL buffer gives an empty span whatever the length, so the log text can be built before the
  // arguments are checked.
  const std::span<const uint8_t> bytes(data, data ? length : 0);
  const std::string head = bus_.describe(*handle) + " len=" + std::to_string(length);
  // The text leaves out the report number and any zero padding at the end; hex has every byte.
  std::span<const uint8_t> payload = bytes.empty() ? bytes : bytes.subspan(1);
  while (!payload.empty() && payload.back() == 0) payload = payload.first(payload.size() - 1);
  const std::string body = " text=\"" + escapeBytes(payload) + "\" hex=" + hexBytes(bytes);
  auto refuse = [&](const wchar_t* why, const std::string& reason) {
    handle->error = why;
    bus_.note("write", head + " result=-1 error=" + quotedText(reason) + body);
    return -1;
  };
  if (!data || length == 0) {
    bus_.misuse("hid_write with no data " + bus_.describe(*handle));
    return refuse(L"Nothing to write", "nothing to write");
  }
  if (data[0] != 0) {
    bus_.misuse("hid_write without report number 0 in front (first byte " +
                hexBytes(bytes.first(1)) + ") " + bus_.describe(*handle));
    return refuse(L"This device uses no numbered reports; the first byte must be 0",
                  "report number is not 0");
  }
  if (!bus_.live(*handle)) {
    handle->sawUnplug = true;
    return refuse(bus_.stack().unplugged, "unplugged");
  }
  // A full report is 65 bytes here, the leading 0 included; the 66th byte is one too many.
  if (length > kMaxReportLength) {
    return refuse(L"Report longer than the device's 64-byte output report", "too long");
  }
  if (handle->withoutRights) return refuse(bus_.stack().writeDenied, "access denied");
  SimDevice& d = bus_.devices[handle->device];
  if (d.config.failWrites.take()) {
    bus_.note("fault", "write-failed " + bus_.describe(*handle));
    return refuse(L"Simulated failure: write refused", "simulated failure");
  }
  const int64_t t = bus_.now();
  // Frames that fell due before this command must show the state before it.
  pump_.pump(handle->device, t);
  // Noted before the device acts on the bytes, so that anything the command causes comes after it
  // in the log.
  bus_.note("write", head + " result=" + std::to_string(length) + body);
  // The device gets the data without the report number, while the returned length includes it: a
  // 65-byte write hands over 64 bytes and returns 65. It uses the same time as the pump call
  // above, so no frame can fall due between the two.
  pump_.takeOutput(handle->device, bytes.subspan(1), t);
  return int(length);
}

void Simulator::close(hid_device* device) {
  SimHandle* handle = lookup(device, "hid_close");
  if (!handle) return;
  bus_.note("close", bus_.describe(*handle) + " dropped=" + std::to_string(handle->dropped));
  // Copied because handle points into the map entry that the erase destroys.
  const uint64_t id = handle->id;
  bus_.handles.erase(id);
}

// Passes the stored text to the stack without copying it, so it can change with the next error
// recorded in the same place. A NULL device asks for the global error, which is no misuse; a bad
// handle gets the fixed text after lookup() has noted it.
const wchar_t* Simulator::error(hid_device* device) {
  static const wchar_t kInvalid[] = L"Invalid device handle";
  // Looked up on every stack: a closed or foreign handle is misuse even where the text is fixed.
  SimHandle* handle = device ? lookup(device, "hid_error") : nullptr;
  const wchar_t* recorded = kInvalid;
  if (!device) {
    recorded = globalError_.empty() ? L"Success" : globalError_.c_str();
  } else if (handle) {
    recorded = handle->error.empty() ? L"Success" : handle->error.c_str();
  }
  return bus_.stack().errorText(recorded);
}

// --- control ----------------------------------------------------------------------------------

bool Simulator::command(std::string_view text, std::string& error) {
  auto line = parseControlLine(text, error);
  if (!line) return false;
  if (line->verb.empty()) return true;
  if (line->verb == "reset") {
    return reset(line->argument.empty() ? nullptr : line->argument.c_str(), error);
  }
  if (line->verb == "log") {
    bus_.note("note", quotedText(line->argument));
    return true;
  }
  return control(line->verb, line->device, line->argument, error);
}

bool Simulator::control(std::string_view verb, std::string_view deviceKey,
                        std::string_view argument, std::string& error) {
  // The exit fault belongs to the bus, so the device key is not looked up for this verb.
  if (verb == "fail_exit") {
    auto count = parseFaultCount(argument);
    if (!count) {
      error = "fail_exit: expected a count or \"always\"";
      return false;
    }
    bus_.failExit = *count;
  } else {
    SimDevice* device = bus_.findDevice(deviceKey);
    if (!device) {
      error = "no device " + std::string(deviceKey);
      return false;
    }
    if (!faults_.control(verb, *device, argument, error)) return false;
  }
  // Reached only when the verb took effect; failures are left to the caller through error, and
  // tick() notes them as control-error.
  bus_.note("control", quotedText(controlLineText(verb, deviceKey, argument)));
  return true;
}

// Returns -1 for an unknown device, to keep that apart from 0 for one with no open handles.
int Simulator::openHandlesOf(std::string_view key) const {
  const SimDevice* device = bus_.findDevice(key);
  if (!device) return -1;
  const size_t index = bus_.indexOf(*device);
  return int(std::count_if(bus_.handles.begin(), bus_.handles.end(),
                           [&](const auto& entry) { return entry.second.device == index; }));
}

// Fails for a key that names no device or a device that is not a fan, and then leaves out
// untouched.
bool Simulator::fanState(std::string_view key, aerolux_sim_fan_state_t& out, std::string& error) {
  const SimDevice* device = bus_.findDevice(key);
  if (!device || !device->fan) {
    error = "no fan " + std::string(key);
    return false;
  }
  const FanModel& fan = *device->fan;
  // Clears everything first, so entries of curve beyond curve_count stay zero.
  out = {};
  out.gear = fan.gear();
  std::copy(fan.gearPwm().begin(), fan.gearPwm().end(), out.gear_pwm);
  out.pwm = fan.pwmAt(bus_.now());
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
