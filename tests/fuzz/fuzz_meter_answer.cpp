// The meters' answer frames as the discovery dialog decodes them: the input is the byte stream of
// one meter, cut into 64-byte frames; a frame with the answer mark in byte 8 carries a firmware
// version (type 0x01) or six coded serial digits (type 0x06) from byte 10 on.
//
// The firmware text must read back as its byte. The serial text must read back, token by token,
// as the six bytes it came from, so two different answers never show as the same serial; it is
// exactly six digits (none of them a 4) when the table knows every byte, and longer otherwise.

#include <array>
#include <optional>
#include <span>
#include <string>

#include "fuzz_check.h"
#include "hid_data_comm.h"
#include "meter_answer.h"
#include "report_framing.h"

namespace {

using aerolux::HidDataComm;

constexpr bool tableIsSound() {
  // Nine entries, one per digit but 4, no byte value twice.
  bool seen[10] = {};
  for (size_t i = 0; i < HidDataComm::snSheet.size(); ++i) {
    const auto& entry = HidDataComm::snSheet[i];
    if (entry.digit < '0' || entry.digit > '9' || entry.digit == '4') return false;
    if (seen[entry.digit - '0']) return false;
    seen[entry.digit - '0'] = true;
    for (size_t j = 0; j < i; ++j) {
      if (HidDataComm::snSheet[j].code == entry.code) return false;
    }
  }
  return HidDataComm::snSheet.size() == 9;
}
static_assert(tableIsSound());

std::optional<int> hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return std::nullopt;  // upper case is not the format
}

void checkFirmware(uint8_t version, const std::string& text) {
  FUZZ_CHECK(text.size() == 3);
  FUZZ_CHECK(text[1] == '.');
  const auto high = hexDigit(text[0]);
  const auto low = hexDigit(text[2]);
  FUZZ_CHECK(high && low);
  FUZZ_CHECK(*high * 16 + *low == version);
}

// Reads a serial text back into the byte codes it stands for, last byte first as it is written.
// Returns nothing when the text does not follow the format.
std::optional<std::array<int, 6>> readSerial(const std::string& text) {
  std::array<int, 6> codes{};
  size_t at = 0;
  for (int i = 5; i >= 0; --i) {
    if (at >= text.size()) return std::nullopt;
    if (text[at] != '<') {
      const auto code = HidDataComm::codeOf(text[at]);
      if (!code) return std::nullopt;
      codes[size_t(i)] = *code;
      ++at;
      continue;
    }
    // "<" decimal ",4>", for a byte without a digit of its own
    size_t end = ++at;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    if (end == at || end - at > 3 || text.compare(end, 3, ",4>") != 0) return std::nullopt;
    if (text[at] == '0' && end - at > 1) return std::nullopt;  // one spelling per value
    const int value = std::stoi(text.substr(at, end - at));
    if (value > 255 || HidDataComm::digitOf(uint8_t(value))) return std::nullopt;
    codes[size_t(i)] = value;
    at = end + 3;
  }
  if (at != text.size()) return std::nullopt;
  return codes;
}

void checkSerial(std::span<const uint8_t, 6> codes, const std::string& text) {
  const auto read = readSerial(text);
  FUZZ_CHECK(read.has_value());
  bool allKnown = true;
  for (size_t i = 0; i < 6; ++i) {
    FUZZ_CHECK((*read)[i] == codes[i]);
    if (!HidDataComm::digitOf(codes[i])) allKnown = false;
  }
  FUZZ_CHECK((text.size() == 6) == allKnown);
  if (allKnown) {
    for (const char c : text) FUZZ_CHECK(c >= '0' && c <= '9' && c != '4');
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The bytes after the last whole frame wait for more and are never decoded.
  aerolux::ReportFramer framer;
  for (size_t i = 0; i < size; ++i) {
    const auto frame = framer.add(data[i]);
    if (!frame) continue;
    const auto answer = aerolux::decodeMeterAnswer(*frame);
    // Exactly the frames with the answer mark and a known type answer anything.
    const bool marked = (*frame)[8] == HidDataComm::kAnswerMark;
    const bool firmware = marked && (*frame)[9] == HidDataComm::kFirmwareAnswer;
    const bool serial = marked && (*frame)[9] == HidDataComm::kSerialAnswer;
    FUZZ_CHECK(answer.has_value() == (firmware || serial));
    if (!answer) continue;
    const std::string text = answer->text.toStdString();
    if (firmware) {
      FUZZ_CHECK(answer->kind == aerolux::MeterAnswer::Kind::Firmware);
      checkFirmware((*frame)[10], text);
    } else {
      FUZZ_CHECK(answer->kind == aerolux::MeterAnswer::Kind::Serial);
      checkSerial(frame->subspan<10, 6>(), text);
    }
  }
  return 0;
}
