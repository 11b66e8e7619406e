/*
 * Loads the simulator's shared library at run time and gives the tests its functions as typed
 * pointers. get() builds one instance for the process; the constructor opens the file, looks up
 * the symbols by name and throws at the first one missing, so an instance that exists is fully
 * bound. Calls go straight through the pointers, while logText() and logLines() turn the raw log
 * into C++ strings. The callers of get() share this one instance and with it the simulator's
 * state.
 */
#pragma once

// The device simulator loaded the way a test needs it: opened from the build's bin directory,
// every hidapi and control function bound by name. Opening the same file again gives the same
// instance (also to HidAccess::registerWith), so each test starts with reset().

#include <hidapi/hidapi.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "aerolux_sim.h"
#include "shared_library.h"

namespace aerolux::test {

struct SimLibrary {
  // Beside the test binary when AEROLUX_BIN_DIR is not set (both land in build/bin).
  static std::string defaultPath() {
    // A variable that is set but empty counts as not set; otherwise the file would be looked for
    // in the root directory.
    if (const char* dir = std::getenv("AEROLUX_BIN_DIR"); dir && *dir) {
      return std::string(dir) + "/" AEROLUX_SIM_FILE_NAME;
    }
    return (SharedLibrary::applicationDir() / AEROLUX_SIM_FILE_NAME).string();
  }

  static SimLibrary& get() {
    // Built on the first call and kept until the process ends. If the constructor throws, nothing
    // is kept and the next call tries to load again.
    static SimLibrary library(defaultPath());
    return library;
  }

  explicit SimLibrary(std::string file) : path(std::move(file)) {
    std::string why;
    // Never closed, as the console never closes its hidapi.
    library = SharedLibrary::openForRun(path, &why);
    if (!library) throw std::runtime_error("cannot load the simulator: " + why);
// The cast takes its type from the member, and #symbol makes the name to look up, so hid_read
// becomes find("hid_read"). A new function needs a member below and a line here; without the line
// its pointer would stay indeterminate.
#define AEROLUX_SIM_BIND(member, symbol) member = reinterpret_cast<decltype(member)>(find(#symbol))
    AEROLUX_SIM_BIND(init, hid_init);
    AEROLUX_SIM_BIND(exit, hid_exit);
    AEROLUX_SIM_BIND(enumerate, hid_enumerate);
    AEROLUX_SIM_BIND(freeEnumeration, hid_free_enumeration);
    AEROLUX_SIM_BIND(openPath, hid_open_path);
    AEROLUX_SIM_BIND(setNonblocking, hid_set_nonblocking);
    AEROLUX_SIM_BIND(read, hid_read);
    AEROLUX_SIM_BIND(readTimeout, hid_read_timeout);
    AEROLUX_SIM_BIND(write, hid_write);
    AEROLUX_SIM_BIND(close, hid_close);
    AEROLUX_SIM_BIND(error, hid_error);
    AEROLUX_SIM_BIND(reset, aerolux_sim_reset);
    AEROLUX_SIM_BIND(lastError, aerolux_sim_last_error);
    AEROLUX_SIM_BIND(command, aerolux_sim_command);
    AEROLUX_SIM_BIND(unplug, aerolux_sim_unplug);
    AEROLUX_SIM_BIND(replug, aerolux_sim_replug);
    AEROLUX_SIM_BIND(failWrites, aerolux_sim_fail_writes);
    AEROLUX_SIM_BIND(failOpens, aerolux_sim_fail_opens);
    AEROLUX_SIM_BIND(failNonblocking, aerolux_sim_fail_nonblocking);
    AEROLUX_SIM_BIND(failExit, aerolux_sim_fail_exit);
    AEROLUX_SIM_BIND(inject, aerolux_sim_inject);
    AEROLUX_SIM_BIND(setAnswer, aerolux_sim_set_answer);
    AEROLUX_SIM_BIND(setRate, aerolux_sim_set_rate);
    AEROLUX_SIM_BIND(openHandles, aerolux_sim_open_handles);
    AEROLUX_SIM_BIND(maxOpenHandles, aerolux_sim_max_open_handles);
    AEROLUX_SIM_BIND(openHandlesOf, aerolux_sim_open_handles_of);
    AEROLUX_SIM_BIND(misuseCount, aerolux_sim_misuse_count);
    AEROLUX_SIM_BIND(outstandingEnumerations, aerolux_sim_outstanding_enumerations);
    AEROLUX_SIM_BIND(droppedReports, aerolux_sim_dropped_reports);
    AEROLUX_SIM_BIND(logCount, aerolux_sim_log_count);
    AEROLUX_SIM_BIND(logTextRaw, aerolux_sim_log_text);
    AEROLUX_SIM_BIND(freeText, aerolux_sim_free);
    AEROLUX_SIM_BIND(fanState, aerolux_sim_fan_state);
    AEROLUX_SIM_BIND(nowUs, aerolux_sim_now_us);
    AEROLUX_SIM_BIND(advanceUs, aerolux_sim_advance_us);
#undef AEROLUX_SIM_BIND
  }

  // Throws instead of returning null, so a library that lacks a function is reported by that
  // function's name while loading, not by a crash at the first call.
  void* find(const char* symbol) {
    void* address = library->symbol(symbol, nullptr);
    if (!address) throw std::runtime_error(std::string("simulator lacks ") + symbol);
    return address;
  }

  std::string logText() {
    char* raw = logTextRaw();
    std::string text = raw ? raw : "";
    // The text is copied by now, so the buffer can go back to the simulator's own free function; a
    // null raw is passed on too.
    freeText(raw);
    return text;
  }

  // Log lines whose event (the word after the time stamp) is `event` and that contain `needle`.
  std::vector<std::string> logLines(std::string_view event, std::string_view needle = {}) {
    std::vector<std::string> lines;
    const std::string text = logText();
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      // A last line without a newline ends at text.size(); start then becomes size + 1 and the
      // loop stops.
      if (end == std::string::npos) end = text.size();
      const std::string line = text.substr(start, end - start);
      start = end + 1;
      const size_t space = line.find(' ');
      if (space == std::string::npos) continue;
      const std::string rest = line.substr(space + 1);
      if (rest.compare(0, event.size(), event) != 0) continue;
      // The event must match as a whole word. For "control", the line "12 control-error x" passes
      // the prefix test, but the character at index 7 is '-', so it is skipped.
      if (rest.size() > event.size() && rest[event.size()] != ' ') continue;
      // The needle is looked for in the whole line, time stamp and event included. An empty needle
      // is found at position 0 and so filters nothing out.
      if (line.find(needle) != std::string::npos) lines.push_back(line);
    }
    return lines;
  }

  std::string path;
  SharedLibrary* library = nullptr;
  // decltype does not evaluate its operand, so these members take their signatures from the
  // headers without making the test binary link against the functions.
  decltype(&hid_init) init;
  decltype(&hid_exit) exit;
  decltype(&hid_enumerate) enumerate;
  decltype(&hid_free_enumeration) freeEnumeration;
  decltype(&hid_open_path) openPath;
  decltype(&hid_set_nonblocking) setNonblocking;
  decltype(&hid_read) read;
  decltype(&hid_read_timeout) readTimeout;
  decltype(&hid_write) write;
  decltype(&hid_close) close;
  decltype(&hid_error) error;
  decltype(&aerolux_sim_reset) reset;
  decltype(&aerolux_sim_last_error) lastError;
  decltype(&aerolux_sim_command) command;
  decltype(&aerolux_sim_unplug) unplug;
  decltype(&aerolux_sim_replug) replug;
  decltype(&aerolux_sim_fail_writes) failWrites;
  decltype(&aerolux_sim_fail_opens) failOpens;
  decltype(&aerolux_sim_fail_nonblocking) failNonblocking;
  decltype(&aerolux_sim_fail_exit) failExit;
  decltype(&aerolux_sim_inject) inject;
  decltype(&aerolux_sim_set_answer) setAnswer;
  decltype(&aerolux_sim_set_rate) setRate;
  decltype(&aerolux_sim_open_handles) openHandles;
  decltype(&aerolux_sim_max_open_handles) maxOpenHandles;
  decltype(&aerolux_sim_open_handles_of) openHandlesOf;
  decltype(&aerolux_sim_misuse_count) misuseCount;
  decltype(&aerolux_sim_outstanding_enumerations) outstandingEnumerations;
  decltype(&aerolux_sim_dropped_reports) droppedReports;
  decltype(&aerolux_sim_log_count) logCount;
  decltype(&aerolux_sim_log_text) logTextRaw;
  decltype(&aerolux_sim_free) freeText;
  decltype(&aerolux_sim_fan_state) fanState;
  decltype(&aerolux_sim_now_us) nowUs;
  decltype(&aerolux_sim_advance_us) advanceUs;
};

}  // namespace aerolux::test
