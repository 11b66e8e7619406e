#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <span>

namespace aerolux {

// What one 64-byte frame of a meter answers: a frame with the answer mark in byte 8 carries the
// firmware version (type 0x01 in byte 9) or six coded serial digits (type 0x06) from byte 10 on.
struct MeterAnswer {
  enum class Kind { Firmware, Serial };
  Kind kind;
  QString text;  // HidDataComm::firmwareText or HidDataComm::serialText
};

// Nothing for a frame that answers neither query.
std::optional<MeterAnswer> decodeMeterAnswer(std::span<const uint8_t, 64> frame);

}  // namespace aerolux
