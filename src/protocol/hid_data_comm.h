#pragma once

// Meter protocol constants: the three stored query frames and the serial digit table. Header-only
// so that the device simulator speaks from the same definitions as the console.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace aerolux {

namespace detail {
constexpr std::array<uint8_t, 64> makeQueryFrame(std::array<uint8_t, 6> fixed, uint8_t query0,
                                                 uint8_t query1, uint8_t answerType, uint8_t tail0,
                                                 uint8_t tail1) {
  std::array<uint8_t, 64> frame{};
  frame[0] = 0xFF;
  frame[1] = 0x55;
  for (size_t i = 0; i < 6; ++i) frame[2 + i] = fixed[i];
  frame[8] = 0x0A;
  frame[9] = 0x05;
  frame[10] = query0;
  frame[11] = query1;
  frame[12] = 0x00;
  frame[13] = 0x08;
  frame[14] = answerType;
  frame[62] = tail0;
  frame[63] = tail1;
  return frame;
}
}  // namespace detail

class HidDataComm {
 public:
  using Frame = std::array<uint8_t, 64>;

  static constexpr uint8_t kHeader0 = 0xFF;
  static constexpr uint8_t kHeader1 = 0x55;
  static constexpr uint8_t kAnswerMark = 0x0A;      // byte 8 of every query and answer
  static constexpr uint8_t kFirmwareAnswer = 0x01;  // byte 9 of an answer, byte 14 of its query
  static constexpr uint8_t kSerialAnswer = 0x06;

  static constexpr Frame fwReport = detail::makeQueryFrame({0x10, 0x00, 0x00, 0x00, 0x00, 0x01},
                                                           0x00, 0x48, kFirmwareAnswer, 0xA5, 0x01);
  static constexpr Frame snReport = detail::makeQueryFrame({0x10, 0x00, 0x00, 0x00, 0x00, 0x02},
                                                           0xFA, 0x38, kSerialAnswer, 0xA5, 0x02);
  static constexpr Frame snReportTypeA = detail::makeQueryFrame(
      {0x10, 0x00, 0x00, 0x00, 0x00, 0x03}, 0xFA, 0x3C, kSerialAnswer, 0xA5, 0x03);

  struct SheetEntry {
    uint8_t code;
    char digit;
  };
  // Nine entries: every digit but 4, which no code stands for.
  static constexpr std::array<SheetEntry, 9> snSheet = {{{0x11, '0'},
                                                         {0x22, '1'},
                                                         {0x33, '2'},
                                                         {0x44, '3'},
                                                         {0x66, '5'},
                                                         {0x77, '6'},
                                                         {0x88, '7'},
                                                         {0x99, '8'},
                                                         {0xAA, '9'}}};

  static constexpr std::optional<char> digitOf(uint8_t code) {
    for (const auto& entry : snSheet) {
      if (entry.code == code) return entry.digit;
    }
    return std::nullopt;
  }

  static constexpr std::optional<uint8_t> codeOf(char digit) {
    for (const auto& entry : snSheet) {
      if (entry.digit == digit) return entry.code;
    }
    return std::nullopt;
  }

  // "1.2" for 0x12: the two lower-case hexadecimal digits of the version byte joined by ".".
  static std::string firmwareText(uint8_t version) {
    constexpr char kHex[] = "0123456789abcdef";
    return {kHex[version >> 4], '.', kHex[version & 0x0F]};
  }

  // The serial of an answer's bytes 10..15: byte 15's digit first. A byte that the table does not
  // know stands as "<" + its decimal value + ",4>".
  static std::string serialText(std::span<const uint8_t, 6> codes) {
    std::string text;
    for (int i = 5; i >= 0; --i) {
      if (auto digit = digitOf(codes[size_t(i)])) {
        text += *digit;
      } else {
        text += "<" + std::to_string(codes[size_t(i)]) + ",4>";
      }
    }
    return text;
  }
};

}  // namespace aerolux
