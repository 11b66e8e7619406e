/*
 * Plays the fan's side of the conversation. apply() cuts a report into pieces and runs each
 * through command(), which changes the gear, the PWM settings or the curve; frame() then renders
 * telemetry from that state for a given time. A curve upload lives in upload_: WIND_SUM opens it,
 * WIND_TIM and WIND_IDX fill it, and WIND_SAVE checks and stores it. Readings are computed from
 * time and key alone, so the same state and time give the same frame.
 */
#include "fan_model.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace aerolux::sim {
namespace {

uint64_t splitMix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ULL;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

uint64_t hashText(std::string_view text) {
  uint64_t h = 1469598103934665603ULL;
  // The cast keeps the hash the same whether char is signed or not.
  for (char c : text) h = (h ^ uint8_t(c)) * 1099511628211ULL;
  return h;
}

// Commands carry plain decimal values; "0x10" or "+5" is not a number to the fan.
std::optional<int64_t> decimal(std::string_view text) {
  if (text.empty() || text.size() > 12) return std::nullopt;
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character that does not fit, so "12a" is caught by the end
  // check. It accepts a minus sign: "-5" passes here and is left to the range checks.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

const std::vector<uint8_t>& FanModel::defaultCurve() {
  static const std::vector<uint8_t> curve = {40, 55, 70, 60, 45, 35, 50, 65, 50, 40};
  return curve;
}

// The noise key mixes in serial_, so fans with the same seed still differ. It reads the member, as
// the parameter has been moved from, and therefore needs serial_ declared before noiseKey_.
FanModel::FanModel(std::string serial, int gear, uint64_t seed, int64_t nowUs)
    : serial_(std::move(serial)),
      noiseKey_(splitMix(seed) ^ hashText(serial_)),
      bootUs_(nowUs),
      gear_(gear),
      curve_(defaultCurve()),
      curveStartUs_(nowUs) {}

std::vector<FanModel::Note> FanModel::apply(std::string_view text, int64_t nowUs) {
  std::vector<Note> notes;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(',', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view piece = text.substr(start, end - start);
    start = end + 1;
    // The comma that ends the last pair, or a doubled one, counts as neither accepted nor
    // rejected.
    if (piece.empty()) continue;
    const size_t eq = piece.find('=');
    std::optional<std::string> why;
    if (eq == std::string_view::npos) {
      why = "no \"=\" in the command";
    } else if (auto value = decimal(piece.substr(eq + 1))) {
      why = command(piece.substr(0, eq), *value, nowUs, notes);
    } else {
      why = "the value is not a decimal number";
    }
    if (why) {
      ++rejected_;
      // A curve with a refused piece in it is not the curve that was sent: WIND_SAVE refuses it.
      if (upload_ && upload_->failure.empty() && piece.starts_with("WIND_")) {
        upload_->failure = std::string(piece) + ": " + *why;
      }
      notes.push_back({true, std::string(piece), *why});
    } else {
      ++accepted_;
    }
  }
  return notes;
}

// Returns the reason when the command is rejected.
std::optional<std::string> FanModel::command(std::string_view key, int64_t value, int64_t nowUs,
                                             std::vector<Note>& notes) {
  if (key == "GEAR") {
    if (value < 0 || value > kMaxGear) return "gear must be 0..4";
    gear_ = int(value);
    return std::nullopt;
  }
  if (key.size() == 5 && key.starts_with("GSET") && key[4] >= '1' && key[4] <= '4') {
    if (value < 20 || value > 100) return "a gear's PWM must be 20..100";
    gearPwm_[size_t(key[4] - '1')] = int(value);
    return std::nullopt;
  }
  // The value is ignored, but apply() still demands a decimal number after the "=".
  if (key == "GCLR") {
    gearPwm_ = kDefaultGearPwm;
    return std::nullopt;
  }
  if (key == "WIND_CLR") {
    curve_ = defaultCurve();
    curveSeconds_ = kDefaultCurveSeconds;
    curveStartUs_ = nowUs;
    if (upload_) notes.push_back({false, {}, "upload in progress abandoned"});
    upload_.reset();
    return std::nullopt;
  }
  if (key == "WIND_SUM") {
    if (value < 1 || value > kMaxCurveSamples) return "WIND_SUM must be 1..256";
    if (upload_) notes.push_back({false, {}, "upload in progress abandoned"});
    // seconds stays empty until WIND_TIM arrives; if it never does, saving leaves the cycle length
    // as it was.
    upload_ = Upload{int(value), std::nullopt, {}, {}};
    upload_->samples.reserve(size_t(value));
    return std::nullopt;
  }
  if (key == "WIND_TIM") {
    if (!upload_) return "no upload in progress (WIND_SUM first)";
    if (value < 1 || value > 3600) return "WIND_TIM must be 1..3600";
    upload_->seconds = int(value);
    return std::nullopt;
  }
  if (key == "WIND_IDX") {
    if (!upload_) return "no upload in progress (WIND_SUM first)";
    if (value < 0 || value > 0xFFFF) return "WIND_IDX must be 0..65535";
    // The high byte is the index and the low byte the sample: 562 is 2 * 256 + 50, so sample 2 has
    // the value 50.
    const int index = int(value >> 8);
    const int sample = int(value & 0xFF);
    const int expected = int(upload_->samples.size());
    if (expected >= upload_->sum) {
      return "more samples than WIND_SUM=" + std::to_string(upload_->sum);
    }
    // The number of samples held is the next index, so a repeated or skipped one is refused and
    // the curve has no gaps.
    if (index != expected) {
      return "index " + std::to_string(index) + " out of order, expected " +
             std::to_string(expected);
    }
    if (sample > 100) return "sample value " + std::to_string(sample) + " above 100";
    upload_->samples.push_back(uint8_t(sample));
    return std::nullopt;
  }
  if (key == "WIND_SAVE") {
    if (!upload_) return "no upload in progress (WIND_SUM first)";
    const Upload upload = std::move(*upload_);
    // The upload ends before the checks, so a failed save also discards it and the sender must
    // start again with WIND_SUM.
    upload_.reset();
    if (int(upload.samples.size()) != upload.sum) {
      return "received " + std::to_string(upload.samples.size()) +
             " samples, WIND_SUM=" + std::to_string(upload.sum) + "; curve not stored";
    }
    if (!upload.failure.empty()) {
      return "the upload had a refused piece (" + upload.failure + "); curve not stored";
    }
    curve_ = upload.samples;
    if (upload.seconds) curveSeconds_ = *upload.seconds;
    curveStartUs_ = nowUs;
    ++savedCurves_;
    notes.push_back({false,
                     {},
                     "curve stored: " + std::to_string(curve_.size()) + " samples over " +
                         std::to_string(curveSeconds_) + " s"});
    return std::nullopt;
  }
  return "unknown command";
}

int FanModel::pwmAt(int64_t timeUs) const {
  if (gear_ > 0) return gearPwm_[size_t(gear_ - 1)];
  if (curve_.empty()) return 0;
  const int64_t cycleUs = int64_t(curveSeconds_) * 1000000;
  // With the default 10 samples over 60 s, 25 s into the cycle gives index 25 * 10 / 60 = 4, a PWM
  // of 45. The remainder is negative for a time before the curve's start, hence the correction. As
  // phase stays below cycleUs, the index stays inside the curve.
  int64_t phase = (timeUs - curveStartUs_) % cycleUs;
  if (phase < 0) phase += cycleUs;
  const auto index = size_t(phase * int64_t(curve_.size()) / cycleUs);
  return std::min<int>(curve_[index], 100);
}

double FanModel::noise(int64_t timeUs, int channel) const {
  // Times four leaves room for channels 0 to 3 at each microsecond; channel 4 would repeat channel
  // 0 of the next one.
  const uint64_t bits = splitMix(noiseKey_ ^ splitMix(uint64_t(timeUs) * 4 + uint64_t(channel)));
  // The shift leaves 53 bits, which a double holds exactly.
  return double(bits >> 11) / double(1ULL << 53) * 2.0 - 1.0;  // -1..1
}

double FanModel::batteryVolts(int64_t timeUs, int pwm) const {
  if (heldBattery_) return *heldBattery_ / 100.0;
  // A slow charge and discharge swing, with a sag under load.
  const double seconds = double(timeUs - bootUs_) / 1e6;
  // At the middle of the swing a PWM of 50 sags the 3.80 V by 0.05 to 3.75 V, before noise.
  return std::clamp(3.80 + 0.30 * std::sin(2 * std::numbers::pi * seconds / 600) -
                        0.10 * pwm / 100.0 + 0.01 * noise(timeUs, 1),
                    3.30, 4.20);
}

double FanModel::supplyVolts(int64_t timeUs, double battery) const {
  if (heldSupply_) return *heldSupply_ / 100.0;
  // On battery the supply follows the reading passed in, held or modelled: 3.91 V gives 3.86 V.
  if (supply_ == Supply::kBattery) {
    return std::max(0.0, battery - kBatteryPathDropCentivolts / 100.0);
  }
  const double seconds = double(timeUs - bootUs_) / 1e6;
  return 5.0 + 0.02 * std::sin(2 * std::numbers::pi * seconds / 7) + 0.03 * noise(timeUs, 0);
}

std::string FanModel::frameText(int64_t timeUs) const {
  const int pwm = pwmAt(timeUs);
  // The battery is computed first because the supply may be derived from it, so both values in a
  // frame agree.
  const double vbat = batteryVolts(timeUs, pwm);
  const double vbus = supplyVolts(timeUs, vbat);
  const double ibat = std::max(0.0, 0.02 + 0.012 * pwm + 0.03 * noise(timeUs, 2));
  char text[160];
  std::snprintf(text, sizeof text, "SN=%s,GEAR=%d,PWM=%d,VBUS=%.2f,VBAT=%.2f,IBAT=%.2f,",
                serial_.c_str(), gear_, pwm, vbus, vbat, ibat);
  return text;
}

Report64 FanModel::frame(int64_t timeUs) const {
  Report64 report{};
  const std::string text = frameText(timeUs);
  // A text of 64 bytes or more leaves no zero at the end, so readers must go by the report's size.
  std::copy_n(text.begin(), std::min(text.size(), kReportSize), report.begin());
  return report;
}

Report64 FanModel::garbageFrame() const {
  Report64 report{};
  const std::string text = "SN=" + serial_ + ",GEAR=?,PWM=n/a,";
  std::copy_n(text.begin(), std::min(text.size(), kReportSize), report.begin());
  return report;
}

}  // namespace aerolux::sim
