#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace aerolux::sim {

// What a full input queue loses when one more report comes.
enum class WhenFull { kDropNewest, kDropOldest };

// How an open of a device this user may not open goes.
enum class DeniedOpen {
  kFailWithEacces,     // open(2) of the node fails: errno EACCES, hidapi's text is strerror's
  kFailQuietly,        // the open fails, errno is left as it was
  kOpenWithoutRights,  // the open works, every read and write on the handle fails
};

// The ways in which one hidapi back end (with the system below it) behaves differently from the
// others, as far as the console can tell. Everything else the simulator does is the same on every
// stack. One constant per stack in stack_policy.cpp; "stack=NAME" picks one.
struct StackPolicy {
  std::string_view name;
  // Reports kept per open handle (unless "queue=" says otherwise), and which one a full queue
  // loses.
  int queueDepth = 64;
  WhenFull whenFull = WhenFull::kDropNewest;
  // The path of the index-th device on the bus, counting from 0 in configuration order.
  std::string (*path)(size_t index) = nullptr;
  bool listsNewestFirst = false;
  // Whether a denied device is listed with its strings (serial, manufacturer, product).
  bool stringsWhenDenied = true;
  DeniedOpen deniedOpen = DeniedOpen::kFailWithEacces;
  // With kOpenWithoutRights: what hid_error says after a refused read or write.
  const wchar_t* readDenied = nullptr;
  const wchar_t* writeDenied = nullptr;
  // After an unplug: hid_error after the first failed read of a handle, and after every later
  // read or write.
  const wchar_t* firstReadUnplugged = nullptr;
  const wchar_t* unplugged = nullptr;
  // When set, every hid_error answers this, whatever happened.
  const wchar_t* everyError = nullptr;
  // Frames a fan made right after its plug that a new handle reads first, before the current
  // ones: what its endpoint held until a reader came.
  int64_t heldSincePlug = 0;

  const wchar_t* errorText(const wchar_t* recorded) const {
    return everyError ? everyError : recorded;
  }
  std::string_view overflowText() const {
    return whenFull == WhenFull::kDropOldest ? "(oldest reports dropped)"
                                             : "(new reports dropped while full)";
  }
};

const StackPolicy& defaultStack();
// nullptr when no stack has that name.
const StackPolicy* findStack(std::string_view name);
// The names for an error message: "\"hidraw\", \"libusb\" or \"windows\"".
std::string stackNames();

}  // namespace aerolux::sim
