#pragma once

// Telemetry shaped like the simulated fan's own (sim/fan_model.cpp): supply 5.0 V with a 7-second
// swing and noise, battery with a 10-minute swing, a sag under load and noise, current from the
// PWM with noise. For benchmarks that must draw what the chart draws after minutes of streaming
// from that fan without streaming for minutes first. Sample n is taken 50 ms after sample n - 1;
// the noise is uniform in -1..1 and fixed by the seed.

#include <QString>
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>
#include <random>

#include "telemetry_frame.h"

class FanLikeTelemetry {
 public:
  // With `fixedPwm`, the fan runs a gear at that PWM; without, natural wind over the fan's default
  // curve (gear 0).
  explicit FanLikeTelemetry(uint64_t seed, std::optional<int> fixedPwm = std::nullopt, int gear = 0)
      : random_(seed), fixedPwm_(fixedPwm), gear_(gear) {}

  aerolux::TelemetrySample next() {
    constexpr std::array<int, 10> kCurve{40, 55, 70, 60, 45, 35, 50, 65, 50, 40};
    constexpr double kCurveSeconds = 60;
    constexpr double kTwoPi = 2 * std::numbers::pi;
    const double seconds = 0.05 * double(n_++);
    const int pwm = fixedPwm_.value_or(
        kCurve[size_t(std::fmod(seconds, kCurveSeconds) / kCurveSeconds * kCurve.size())]);
    const double vbus = 5.0 + 0.02 * std::sin(kTwoPi * seconds / 7) + 0.03 * noise();
    const double vbat = std::clamp(
        3.80 + 0.30 * std::sin(kTwoPi * seconds / 600) - 0.10 * pwm / 100.0 + 0.01 * noise(), 3.30,
        4.20);
    const double ibat = std::max(0.0, 0.02 + 0.012 * pwm + 0.03 * noise());
    return {QString::number(gear_), QString::number(pwm), QString::number(vbus, 'f', 2),
            QString::number(vbat, 'f', 2), QString::number(ibat, 'f', 2)};
  }

 private:
  double noise() { return uniform_(random_); }

  std::mt19937_64 random_;
  std::uniform_real_distribution<double> uniform_{-1.0, 1.0};
  std::optional<int> fixedPwm_;
  int gear_;
  long n_ = 0;
};
