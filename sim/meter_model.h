#pragma once

#include <span>
#include <string>
#include <string_view>

#include "fan_model.h"

namespace aerolux::sim {

enum class MeterQuery { kFirmware, kSerial, kSerialTypeA, kUnknown };

// Which stored query frame the 64 bytes after the report number are. Shorter payloads are taken
// as zero-padded to 64 bytes.
MeterQuery classifyQuery(std::span<const uint8_t> payload);
const char* queryName(MeterQuery query);

// A meter expects snReportTypeA when the last "."-separated piece of its product string begins
// with "A", snReport otherwise.
bool expectsTypeA(std::string_view product);

Report64 firmwareAnswer(uint8_t version);
// Bytes 10..15 hold the serial's digits coded through the digit table, the FIRST digit in byte 15.
// A character the table has no code for (the digit 4, any non-digit) goes out as its own byte.
Report64 serialAnswer(std::string_view serial);
// Not an answer: byte 8 is not the answer mark.
Report64 garbageAnswer();

}  // namespace aerolux::sim
