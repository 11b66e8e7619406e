// The aerolux_sim_* control functions of aerolux_sim.h.

#include <cstdlib>
#include <cstring>

#include "aerolux_sim.h"
#include "simulator.h"

using aerolux::sim::Simulator;

namespace {

using Lock = std::lock_guard<std::mutex>;

// The last control call's error, for aerolux_sim_last_error(). One for the process, not one per
// thread: the library is loaded with dlopen, and LeakSanitizer's tracer crashed at exit on the
// dynamic TLS block a thread_local here gave it. Control calls come from one thread at a time.
std::string lastError;

// On success lastError keeps its earlier text, so it tells something only after a call that
// returned -1. The callers below still hold the simulator's lock while this runs, as their lock
// object is destroyed after the return value is computed.
int result(bool ok, std::string& error) {
  if (ok) return 0;
  lastError = error;
  return -1;
}

// The shared path of the calls that act on one device: each becomes a verb, a device and an
// argument in text form for Simulator::control(). A null device ends here with -1 and never
// reaches the simulator.
int control(const char* verb, const char* device, std::string_view argument) {
  if (!device) {
    lastError = "no device given";
    return -1;
  }
  std::string error;
  Lock lock(Simulator::mutex());
  return result(Simulator::instance().control(verb, device, argument, error), error);
}

// -1 becomes "always" and 3 becomes "3". Another negative count is not caught here: -2 goes on as
// "-2".
std::string countText(int count) {
  return count == AEROLUX_SIM_ALWAYS ? "always" : std::to_string(count);
}

}  // namespace

extern "C" {

// A null config is handed on as it is, because it asks for something else than "" does.
int aerolux_sim_reset(const char* config) {
  std::string error;
  Lock lock(Simulator::mutex());
  return result(Simulator::instance().reset(config, error), error);
}

const char* aerolux_sim_last_error(void) { return lastError.c_str(); }

int aerolux_sim_command(const char* line) {
  std::string error;
  Lock lock(Simulator::mutex());
  return result(Simulator::instance().command(line ? line : "", error), error);
}

int aerolux_sim_unplug(const char* device) { return control("unplug", device, {}); }

int aerolux_sim_replug(const char* device) { return control("replug", device, {}); }

int aerolux_sim_fail_writes(const char* device, int count) {
  return control("fail_writes", device, countText(count));
}

int aerolux_sim_fail_opens(const char* device, int count) {
  // The verb is "fail_open", without the function's plural: the strings here are verbs of the
  // control language.
  return control("fail_open", device, countText(count));
}

int aerolux_sim_fail_nonblocking(const char* device, int count) {
  return control("fail_nonblock", device, countText(count));
}

// This fault belongs to no device, and control() above refuses a null one, so the call takes the
// lock and reaches the simulator itself.
int aerolux_sim_fail_exit(int count) {
  std::string error;
  Lock lock(Simulator::mutex());
  return result(Simulator::instance().control("fail_exit", {}, countText(count), error), error);
}

int aerolux_sim_inject(const char* device, const char* kind) {
  // A std::string_view cannot be built from a null pointer, so a null kind is passed as empty
  // text.
  return control("inject", device, kind ? kind : "");
}

int aerolux_sim_set_answer(const char* device, const char* mode) {
  return control("answer", device, mode ? mode : "");
}

int aerolux_sim_set_rate(const char* device, int frames_per_second) {
  // No range check happens here: 500 goes on as "500".
  return control("rate", device, std::to_string(frames_per_second));
}

int aerolux_sim_open_handles(void) {
  Lock lock(Simulator::mutex());
  return Simulator::instance().openHandles();
}

int aerolux_sim_max_open_handles(void) {
  Lock lock(Simulator::mutex());
  return Simulator::instance().maxOpenHandles();
}

int aerolux_sim_open_handles_of(const char* device) {
  Lock lock(Simulator::mutex());
  return device ? Simulator::instance().openHandlesOf(device) : -1;
}

int aerolux_sim_misuse_count(void) {
  Lock lock(Simulator::mutex());
  return Simulator::instance().misuseCount();
}

int aerolux_sim_outstanding_enumerations(void) {
  Lock lock(Simulator::mutex());
  return Simulator::instance().outstandingEnumerations();
}

long long aerolux_sim_dropped_reports(void) {
  Lock lock(Simulator::mutex());
  return Simulator::instance().droppedReports();
}

// The count and the text are fetched under separate locks, so records may be added between the two
// calls.
size_t aerolux_sim_log_count(void) {
  Lock lock(Simulator::mutex());
  return Simulator::instance().log().count();
}

char* aerolux_sim_log_text(void) {
  std::string text;
  {
    Lock lock(Simulator::mutex());
    text = Simulator::instance().log().text();
  }
  // The lock covers just the copy into text; the allocation runs after its release. The extra byte
  // holds the closing zero. When malloc fails the caller gets null.
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy) std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

// Memory from log_text must come back here, because the caller may use another C runtime with its
// own heap. Null is allowed, as free() ignores it.
void aerolux_sim_free(void* text) { std::free(text); }

int aerolux_sim_fan_state(const char* device, aerolux_sim_fan_state_t* out) {
  if (!device || !out) {
    lastError = "no device or no output given";
    return -1;
  }
  std::string error;
  Lock lock(Simulator::mutex());
  return result(Simulator::instance().fanState(device, *out, error), error);
}

int64_t aerolux_sim_now_us(void) {
  Lock lock(Simulator::mutex());
  return Simulator::instance().now();
}

void aerolux_sim_advance_us(int64_t micros) {
  Lock lock(Simulator::mutex());
  Simulator::instance().advance(micros);
}

}  // extern "C"
