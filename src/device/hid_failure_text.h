#pragma once

#include <QString>
#include <functional>

// What a hidapi error text tells, and the words a failure is reported with. Pure functions of the
// text: the texts of every backend (Windows' included) are classified and tested on any platform.

namespace aerolux {

// The operation that failed, for the words that replace a text that says nothing.
enum class HidOperation { Open, SetNonblocking, Read, Write, Exit };

enum class HidTextCause {
  NoReason,          // hidapi 0.13's libusb backend: "hid_error is not implemented yet"
  AccessDenied,      // Windows: ERROR_ACCESS_DENIED (0x00000005)
  SharingViolation,  // Windows: ERROR_SHARING_VIOLATION (0x00000020)
  Other,
};

// The Windows backend writes "<call>: (0x%08X) <FormatMessage text>"; the code is read, not the
// text after it, which Windows gives in the user's language.
HidTextCause classifyHidapiText(const QString& hidapiText);

// Windows refused because another program holds the device (at the open, or at the first read
// or write of a handle that hidapi opened without rights).
bool meansHeldByAnotherProgram(HidTextCause cause);

// The part of a failure's message after "Error: ": hidapi's text where it says something, our own
// words where it says nothing or where Windows' code has a plainer meaning (its text kept in
// brackets).
QString hidFailureReason(HidOperation operation, const QString& hidapiText);

// Throws the failure of a read, a write or the switch to non-blocking mode: "<what>. Error: " and
// the reason. One that Windows refused because another program holds the device is a
// DeviceOpenError of that kind (hidapi's open gave a handle without rights), any other a HidError.
// Windows' HID class driver (Wine's too) also refuses the reads and writes of a device that was
// unplugged, with the same code: where `stillConnected` is given it is asked before a refusal is
// told as another program's hold, and a device that is gone failed as an unplugged one does (a
// HidError that says it was disconnected).
[[noreturn]] void throwHidFailure(HidOperation operation, const QString& what,
                                  const QString& hidapiText,
                                  const std::function<bool()>& stillConnected = {});

}  // namespace aerolux
