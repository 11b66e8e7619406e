#include "stack_policy.h"

#include <algorithm>
#include <array>

namespace aerolux::sim {
namespace {

// What hidapi 0.13's hidraw back end gives after an unplug (seen on Linux 6.1): the poll of the
// first read fails, later reads and writes get the kernel's ENODEV.
constexpr wchar_t kPollDisconnected[] =
    L"hid_read_timeout: unexpected poll error (device disconnected)";
constexpr wchar_t kNoSuchDevice[] = L"No such device";

std::string nodePath(size_t index) { return "sim:/dev/hidraw-sim" + std::to_string(index); }

// Bus 1, port index+1, configuration 1, interface 0.
std::string usbPortPath(size_t index) { return "1-" + std::to_string(index + 1) + ":1.0"; }

// hidapi's hidraw back end on Linux: the kernel's hidraw driver keeps what an open file's queue
// holds and drops every new report while it is full, so a reader that falls behind reads reports
// that grow older and older.
constexpr StackPolicy kHidraw{
    .name = "hidraw",
    .queueDepth = 64,
    .whenFull = WhenFull::kDropNewest,
    .path = nodePath,
    .listsNewestFirst = false,
    .stringsWhenDenied = true,
    .deniedOpen = DeniedOpen::kFailWithEacces,
    .firstReadUnplugged = kPollDisconnected,
    .unplugged = kNoSuchDevice,
};

// hidapi 0.13's libusb back end: it keeps the newest 30 reports, reads the strings from the device
// (which it must open for that), keeps no errno and no error text, lists the newest device on the
// bus first, and the first reads after an open return what the endpoint held since the plug.
constexpr StackPolicy kLibusb{
    .name = "libusb",
    .queueDepth = 30,
    .whenFull = WhenFull::kDropOldest,
    .path = usbPortPath,
    .listsNewestFirst = true,
    .stringsWhenDenied = false,
    .deniedOpen = DeniedOpen::kFailQuietly,
    .firstReadUnplugged = kPollDisconnected,
    .unplugged = kNoSuchDevice,
    .everyError = L"hid_error is not implemented yet",
    .heldSincePlug = 2,
};

// hidapi 0.13's Windows back end sets 64 input buffers per handle and the HID class driver drops
// the oldest. When a read-write open fails hidapi opens again without rights, so the refusal
// comes at the first read or write, worded "<call>: (0x%08X) <FormatMessageW text>".
constexpr StackPolicy kWindows{
    .name = "windows",
    .queueDepth = 64,
    .whenFull = WhenFull::kDropOldest,
    .path = nodePath,
    .listsNewestFirst = false,
    .stringsWhenDenied = true,
    .deniedOpen = DeniedOpen::kOpenWithoutRights,
    .readDenied = L"ReadFile: (0x00000005) Access is denied.",
    .writeDenied = L"WriteFile: (0x00000005) Access is denied.",
    // Not measured on Windows: hidraw's words, which is what the console has been tested with.
    .firstReadUnplugged = kPollDisconnected,
    .unplugged = kNoSuchDevice,
};

constexpr std::array<const StackPolicy*, 3> kStacks = {&kHidraw, &kLibusb, &kWindows};

// Every text and path the simulator may ask a stack for is there (hid_error hands them out as is).
constexpr bool complete(const StackPolicy& stack) {
  return !stack.name.empty() && stack.queueDepth > 0 && stack.path && stack.firstReadUnplugged &&
         stack.unplugged &&
         (stack.deniedOpen != DeniedOpen::kOpenWithoutRights ||
          (stack.readDenied && stack.writeDenied));
}
static_assert(std::all_of(kStacks.begin(), kStacks.end(),
                          [](const StackPolicy* stack) { return complete(*stack); }));

}  // namespace

const StackPolicy& defaultStack() { return kHidraw; }

const StackPolicy* findStack(std::string_view name) {
  for (const StackPolicy* stack : kStacks) {
    if (stack->name == name) return stack;
  }
  return nullptr;
}

std::string stackNames() {
  std::string text;
  for (size_t i = 0; i < kStacks.size(); ++i) {
    if (i > 0) text += i + 1 == kStacks.size() ? " or " : ", ";
    text += '"';
    text += kStacks[i]->name;
    text += '"';
  }
  return text;
}

}  // namespace aerolux::sim
