/*
 * Handles the meters' protocol at byte level: it recognises the query in an incoming payload and
 * builds the 64-byte answers to it. The functions keep no state. Frame constants, query frames and
 * digit codes come from HidDataComm, and the firmware and serial answers start from the same
 * header made by answerFrame.
 */
#include "meter_model.h"

#include <algorithm>

#include "hid_data_comm.h"

namespace aerolux::sim {

using aerolux::HidDataComm;

MeterQuery classifyQuery(std::span<const uint8_t> payload) {
  HidDataComm::Frame frame{};
  // The min bounds the copy for oversized payloads, which the next line refuses even if their
  // first 64 bytes match a query.
  std::copy_n(payload.begin(), std::min(payload.size(), frame.size()), frame.begin());
  if (payload.size() > frame.size()) return MeterQuery::kUnknown;
  if (frame == HidDataComm::fwReport) return MeterQuery::kFirmware;
  if (frame == HidDataComm::snReport) return MeterQuery::kSerial;
  if (frame == HidDataComm::snReportTypeA) return MeterQuery::kSerialTypeA;
  return MeterQuery::kUnknown;
}

const char* queryName(MeterQuery query) {
  switch (query) {
    case MeterQuery::kFirmware:
      return "fwReport";
    case MeterQuery::kSerial:
      return "snReport";
    case MeterQuery::kSerialTypeA:
      return "snReportTypeA";
    case MeterQuery::kUnknown:
      return "unknown";
  }
  return "unknown";
}

bool expectsTypeA(std::string_view product) {
  const size_t dot = product.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? product : product.substr(dot + 1);
  return last.starts_with('A');
}

namespace {
Report64 answerFrame(uint8_t type) {
  Report64 frame{};
  frame[0] = HidDataComm::kHeader0;
  frame[1] = HidDataComm::kHeader1;
  frame[8] = HidDataComm::kAnswerMark;
  frame[9] = type;
  return frame;
}
}  // namespace

Report64 firmwareAnswer(uint8_t version) {
  Report64 frame = answerFrame(HidDataComm::kFirmwareAnswer);
  frame[10] = version;
  return frame;
}

Report64 serialAnswer(std::string_view serial) {
  Report64 frame = answerFrame(HidDataComm::kSerialAnswer);
  // For "250101" byte 15 carries the code of 2 and byte 10 that of the last 1. A shorter serial
  // leaves the low bytes zero; characters past the sixth are dropped.
  for (size_t k = 0; k < 6 && k < serial.size(); ++k) {
    const char c = serial[k];
    frame[15 - k] = HidDataComm::codeOf(c).value_or(uint8_t(c));
  }
  return frame;
}

Report64 garbageAnswer() {
  Report64 frame{};
  const char text[] = "\xFF\x55garbage\x7F not an answer";
  std::copy_n(text, sizeof text - 1, frame.begin());
  return frame;
}

}  // namespace aerolux::sim
