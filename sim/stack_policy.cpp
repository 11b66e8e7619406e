#include "stack_policy.h"

#include <array>

namespace aerolux::sim {
namespace {

std::string nodePath(size_t index) { return "sim:/dev/hidraw-sim" + std::to_string(index); }

// Bus 1, port index+1, configuration 1, interface 0.
std::string usbPortPath(size_t index) { return "1-" + std::to_string(index + 1) + ":1.0"; }

// hidapi 0.13.1 on Linux 6.1, measured with a uhid device and a USB HID gadget: the kernel's hidraw
// driver keeps at most 64 reports per open file and drops every new one while full, so a reader
// that falls behind reads reports that grow older and older.
constexpr StackPolicy kHidraw{
    .name = "hidraw",
    .queueDepth = 64,
    .whenFull = WhenFull::kDropNewest,
    .path = nodePath,
    .listsNewestFirst = false,
    .stringsWhenDenied = true,
    .deniedOpen = DeniedOpen::kFailWithEacces,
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
};

constexpr std::array<const StackPolicy*, 3> kStacks = {&kHidraw, &kLibusb, &kWindows};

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
    text += "\"" + std::string(kStacks[i]->name) + "\"";
  }
  return text;
}

}  // namespace aerolux::sim
