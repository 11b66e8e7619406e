#pragma once

// The simulated bus as the AEROLUX_SIM text describes it (syntax in README.md).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "stack_policy.h"

namespace aerolux::sim {

enum class DeviceKind { kFan, kMeter, kOther };

// Which meter queries get an answer.
enum class AnswerMode { kAll, kNone, kFirmwareOnly, kSerialOnly };

// A fault that fires on the next `remaining` occasions, or on every one.
struct FaultCount {
  static constexpr int kAlways = -1;
  int remaining = 0;

  bool take() {
    if (remaining == kAlways) return true;
    if (remaining > 0) {
      --remaining;
      return true;
    }
    return false;
  }
};

struct DeviceConfig {
  DeviceKind kind = DeviceKind::kFan;
  std::string serial;
  std::string product;
  std::string manufacturer = "MAVEK";
  uint16_t vendorId = 0x0716;
  uint16_t productId = 0;
  uint16_t releaseNumber = 0x0100;
  uint16_t usagePage = 0xFF00;
  uint16_t usage = 0x0001;
  int interfaceNumber = 0;
  // Enumeration entries with these strings left NULL, as some hidapi back ends do.
  bool nullSerial = false;
  bool nullManufacturer = false;
  bool nullProduct = false;

  // Fan.
  int rate = 20;  // telemetry frames per second, 0 = silent
  int gear = 0;
  int garbageEvery = 0;  // every Nth frame is garbage, 0 = never
  int shortEvery = 0;    // every Nth frame is cut short, 0 = never
  // Field 6 of every frame carries its send time, "T=<CLOCK_MONOTONIC ms mod 10^6>,", for
  // measuring how old the frame a reader shows is.
  bool stamp = false;
  // Its power from its battery instead of USB ("supply=battery"), and readings held at a value in
  // hundredths of a volt ("vbus=", "vbat=").
  bool onBattery = false;
  std::optional<int> heldSupplyCentivolts;
  std::optional<int> heldBatteryCentivolts;

  // Meter.
  uint8_t firmware = 0x12;
  AnswerMode answer = AnswerMode::kAll;
  int answerDelayMs = 20;

  FaultCount failOpens;
  FaultCount failNonblocking;
  FaultCount failWrites;
  bool plugged = true;
  bool denied = false;      // this user may not open it; what that looks like is the stack's
  int64_t unplugAtMs = -1;  // from the reset, -1 = never
  int64_t replugAtMs = -1;
};

struct SimConfig {
  std::vector<DeviceConfig> devices;
  // The hidapi back end to behave as ("stack="): stack_policy.cpp.
  const StackPolicy* stack = &defaultStack();
  std::optional<int> queueBound;  // "queue="; the stack's depth when not given
  FaultCount failExit;
  bool manualClock = false;
  uint64_t seed = 1;

  int reportsPerHandle() const { return queueBound.value_or(stack->queueDepth); }
};

constexpr int kMaxRate = 200;
constexpr int kMaxDevices = 64;

// Parses configuration text. Without any device statement (and without "none") the default bus
// is used: one fan and two meters. Returns nullopt and sets `error` on a mistake.
std::optional<SimConfig> parseConfig(std::string_view text, std::string& error);

// The value of AEROLUX_SIM: unset or empty means the defaults; a value that begins with "/",
// "./" or "../" (on Windows also ".\\", "..\\", "\\" or a drive such as "C:\\") names a file
// holding the text.
std::optional<SimConfig> loadConfig(const char* value, std::string& error);
bool namesConfigFile(std::string_view text);

// Parses "always" or a non-negative count.
std::optional<FaultCount> parseFaultCount(std::string_view text);
std::optional<AnswerMode> parseAnswerMode(std::string_view text);

// Splits text into statements (at ";" and line ends, outside double quotes; "#" starts a
// comment) and each statement into words (at blanks, outside quotes). A word is key or
// key=value; quotes around a value are removed, \" and \\ inside them stand for " and \.
struct Word {
  std::string key;
  std::optional<std::string> value;
};
std::optional<std::vector<std::vector<Word>>> splitStatements(std::string_view text,
                                                              std::string& error);

}  // namespace aerolux::sim
