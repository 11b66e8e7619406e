/*
 * Sorts a meter's frame by its type byte and turns the payload into text with HidDataComm; other
 * frames give nothing.
 */
#include "meter_answer.h"

#include "hid_data_comm.h"

namespace aerolux {

std::optional<MeterAnswer> decodeMeterAnswer(std::span<const uint8_t, 64> frame) {
  if (frame[8] != HidDataComm::kAnswerMark) return std::nullopt;
  if (frame[9] == HidDataComm::kFirmwareAnswer) {
    return MeterAnswer{MeterAnswer::Kind::Firmware,
                       QString::fromStdString(HidDataComm::firmwareText(frame[10]))};
  }
  if (frame[9] == HidDataComm::kSerialAnswer) {
    // Byte 15 comes first: codes 11 22 33 66 77 88 (hex) in bytes 10 to 15 read "765210".
    return MeterAnswer{MeterAnswer::Kind::Serial,
                       QString::fromStdString(HidDataComm::serialText(frame.subspan<10, 6>()))};
  }
  return std::nullopt;
}

}  // namespace aerolux
