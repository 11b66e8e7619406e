#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QTime>
#include <variant>

namespace aerolux {

// When a rule's profile should run. Each rule has exactly one of these.

// Days of the week and a start and end in local time. An end before the start runs past
// midnight: the window belongs to the day it starts on ("Fri 22:00 to 07:00" holds until Saturday
// 07:00). Start equal to end is the whole day.
struct TimeWindow {
  // Bit 0 is Monday, bit 6 Sunday (Qt::DayOfWeek - 1).
  unsigned days = 0x7f;
  QTime start;
  QTime end;
  friend bool operator==(const TimeWindow&, const TimeWindow&) = default;
};

// The fan's own supply, read from its supply voltage (Vbus) with a threshold and hysteresis.
struct FanSupply {
  enum class Source { Usb, Battery };
  Source source = Source::Battery;
  friend bool operator==(const FanSupply&, const FanSupply&) = default;
};

// The fan's battery voltage (Vbat) below `volts`; it stops holding only above volts plus the
// hysteresis, so that a reading wavering around the threshold does not flap.
struct FanBatteryBelow {
  // What a rule may name: the span of a one-cell lithium battery from empty to full and a little
  // beyond, in steps the window's field offers.
  static constexpr double kMinVolts = 2.5;
  static constexpr double kMaxVolts = 4.5;
  static constexpr double kStepVolts = 0.05;
  double volts = 3.6;
  friend bool operator==(const FanBatteryBelow&, const FanBatteryBelow&) = default;
};

// The computer's own power. Unknown (no battery, no power service) never holds.
struct ComputerPowerIs {
  enum class Source { Ac, Battery };
  Source source = Source::Battery;
  friend bool operator==(const ComputerPowerIs&, const ComputerPowerIs&) = default;
};

// An event, not a state: holds for the one evaluation after the fan was (re)connected.
struct FanAppears {
  friend bool operator==(const FanAppears&, const FanAppears&) = default;
};

using RuleCondition =
    std::variant<TimeWindow, FanSupply, FanBatteryBelow, ComputerPowerIs, FanAppears>;

struct Rule {
  QString profile;
  RuleCondition condition;
  // Fields of a read file that this version does not know, written back on save.
  QJsonObject otherFields{};
  friend bool operator==(const Rule&, const Rule&) = default;
};

// The ordered rules of the rules file: the first whose condition holds wins.
struct RuleList {
  static constexpr int kVersion = 1;
  QList<Rule> rules;
  QJsonObject otherFields{};
  friend bool operator==(const RuleList&, const RuleList&) = default;
};

}  // namespace aerolux
