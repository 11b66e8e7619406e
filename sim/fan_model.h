#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace aerolux::sim {

constexpr size_t kReportSize = 64;
using Report64 = std::array<uint8_t, kReportSize>;

// The fan's firmware as far as the console can tell: the gear and its PWM settings, the stored
// natural-wind curve, the commands that change them, and the telemetry text. Time is handed in
// (microseconds of the simulator's clock), so the model itself is deterministic.
//
// With no gear selected (gear 0) the fan plays the stored natural-wind curve: sample i of N is
// the PWM during the i-th N-th of every cycle of curveSeconds, counted from the moment the curve
// was stored (or restored).
//
// The ranges the fan accepts (here, in fan_model.cpp and wherever the simulator's configuration
// and control lines name a gear) are the simulator's own, written from the device's side and
// deliberately not taken from the console's table of limits or its command texts: the simulator
// is the device's independent opinion, so a console that sends what the fan would refuse is
// caught by the fan, not excused by a shared mistake.
class FanModel {
 public:
  static constexpr int kMaxGear = 4;
  static constexpr std::array<int, 4> kDefaultGearPwm = {30, 50, 70, 100};
  static constexpr int kDefaultCurveSeconds = 60;
  static constexpr int kMaxCurveSamples = 256;  // WIND_IDX carries the index in one byte

  // Where the fan's power comes from: USB (the supply reads about 5 V) or, with USB power gone,
  // its own battery (the supply then reads the battery's voltage less the drop of the power path).
  enum class Supply { kUsb, kBattery };
  static constexpr int kBatteryPathDropCentivolts = 5;
  static constexpr int kMaxSupplyCentivolts = 2500;
  static constexpr int kMaxBatteryCentivolts = 500;

  struct Note {
    bool rejected = false;
    std::string command;  // the KEY=value piece it is about
    std::string text;
  };

  FanModel(std::string serial, int gear, uint64_t seed, int64_t nowUs);

  static const std::vector<uint8_t>& defaultCurve();

  // Carries out the KEY=value, pairs of one output report in order. Pieces that are not
  // understood, out of range or out of sequence are rejected one by one; the others still apply.
  std::vector<Note> apply(std::string_view text, int64_t nowUs);

  // "SN=VT2A01,GEAR=2,PWM=45,VBUS=5.02,VBAT=3.91,IBAT=0.52," then zeros to 64 bytes; cut at 64
  // bytes if a long serial makes the text longer.
  Report64 frame(int64_t timeUs) const;
  std::string frameText(int64_t timeUs) const;
  // Non-numeric values and only three fields (four with the filler).
  Report64 garbageFrame() const;

  int pwmAt(int64_t timeUs) const;
  Supply supply() const { return supply_; }
  void setSupply(Supply supply) { supply_ = supply; }
  // A reading held at a value (hundredths of a volt) instead of modelled; nullopt models it again.
  // A held reading is exact, without noise or sag under load, so that a test knows which side of
  // a threshold every frame is on. A held supply wins over where the power comes from.
  void holdSupply(std::optional<int> centivolts) { heldSupply_ = centivolts; }
  void holdBattery(std::optional<int> centivolts) { heldBattery_ = centivolts; }
  int gear() const { return gear_; }
  void setGear(int gear) { gear_ = gear; }
  const std::array<int, 4>& gearPwm() const { return gearPwm_; }
  const std::vector<uint8_t>& curve() const { return curve_; }
  int curveSeconds() const { return curveSeconds_; }
  // Samples received by the upload in progress, or -1 when none is in progress.
  int pendingSamples() const { return upload_ ? int(upload_->samples.size()) : -1; }
  int savedCurves() const { return savedCurves_; }
  int acceptedCommands() const { return accepted_; }
  int rejectedCommands() const { return rejected_; }

 private:
  struct Upload {
    int sum = 0;
    std::optional<int> seconds;
    std::vector<uint8_t> samples;
    std::string failure;  // the first refused WIND_ piece since WIND_SUM
  };

  std::optional<std::string> command(std::string_view key, int64_t value, int64_t nowUs,
                                     std::vector<Note>& notes);
  double noise(int64_t timeUs, int channel) const;
  double batteryVolts(int64_t timeUs, int pwm) const;
  double supplyVolts(int64_t timeUs, double battery) const;

  std::string serial_;
  uint64_t noiseKey_;
  int64_t bootUs_;
  int gear_;
  std::array<int, 4> gearPwm_ = kDefaultGearPwm;
  std::vector<uint8_t> curve_;
  int curveSeconds_ = kDefaultCurveSeconds;
  int64_t curveStartUs_;
  std::optional<Upload> upload_;
  Supply supply_ = Supply::kUsb;
  std::optional<int> heldSupply_;
  std::optional<int> heldBattery_;
  int savedCurves_ = 0;
  int accepted_ = 0;
  int rejected_ = 0;
};

}  // namespace aerolux::sim
