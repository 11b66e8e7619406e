// The fan's telemetry frame parser against the frame rule written out again over plain bytes:
// fields are cut at every ",", the text after the last "," is one more field, and a value is what
// follows its field's last "=". Besides agreeing with that rule, a parsed sample never holds a ","
// or "=", and writing a sample back out as a frame gives the same sample.

#include <QString>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "telemetry_frame.h"

namespace {

using aerolux::TelemetrySample;

std::vector<std::string_view> fieldsOf(std::string_view text) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) break;
    fields.push_back(text.substr(start, comma - start));
    start = comma + 1;
  }
  fields.push_back(text.substr(start));
  return fields;
}

std::string_view valueOf(std::string_view field) {
  const size_t eq = field.rfind('=');
  return eq == std::string_view::npos ? field : field.substr(eq + 1);
}

// The frame is one character per byte, so every character of a value must come back as one byte.
std::string bytesOf(const QString& text) {
  for (const QChar c : text) FUZZ_CHECK(c.unicode() <= 0xFF);
  const QByteArray latin1 = text.toLatin1();
  return std::string(latin1.constData(), size_t(latin1.size()));
}

std::optional<TelemetrySample> parse(std::string_view text) {
  return aerolux::parseTelemetryFrame(
      std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

void checkFrame(std::span<const uint8_t> frame) {
  const std::string_view text(reinterpret_cast<const char*>(frame.data()), frame.size());
  const std::vector<std::string_view> fields = fieldsOf(text);

  // The discovery dialog takes the fan's serial from field 0 of the same frames.
  FUZZ_CHECK(bytesOf(aerolux::telemetrySerial(frame)) == valueOf(fields[0]));

  const std::optional<TelemetrySample> sample = aerolux::parseTelemetryFrame(frame);
  FUZZ_CHECK(sample.has_value() == (fields.size() >= 6));
  if (!sample) return;

  const QString* values[] = {&sample->gear, &sample->pwm, &sample->vbus, &sample->vbat,
                             &sample->ibat};
  std::string rebuilt = "SN=" + std::string(valueOf(fields[0])) + ",";
  for (int i = 0; i < 5; ++i) {
    const std::string value = bytesOf(*values[i]);
    FUZZ_CHECK(value == valueOf(fields[size_t(i) + 1]));
    FUZZ_CHECK(value.find(',') == std::string::npos);
    FUZZ_CHECK(value.find('=') == std::string::npos);
    rebuilt += "K=" + value + ",";
  }
  FUZZ_CHECK(parse(rebuilt) == sample);
  // Without the closing ",", ibat runs to the end of the frame and so still ends where it did.
  rebuilt.pop_back();
  FUZZ_CHECK(parse(rebuilt) == sample);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> input(data, size);
  checkFrame(input);
  // The collector only ever hands over whole 64-byte reports; the fan pads its text with zeros.
  uint8_t frame[aerolux::kReportFrameSize] = {};
  for (size_t i = 0; i < size && i < sizeof frame; ++i) frame[i] = data[i];
  checkFrame(frame);
  return 0;
}
