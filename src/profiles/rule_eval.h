#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "rule.h"

namespace aerolux {

// The computer's power as the platform reports it. Unknown: no battery, no power service, or an
// answer the platform calls unknown.
enum class ComputerPower { Unknown, Ac, Battery };

// What the rules read at one evaluation.
struct RuleInputs {
  // Wall-clock local time, read now (not a steady clock: a rule of 22:00 means the wall's 22:00,
  // after a daylight-saving change, a new time zone, or a sleep through it).
  QDateTime now;
  // The fan's latest supply and battery voltages; empty while no fan sends numbers.
  std::optional<double> fanSupplyVolts;
  std::optional<double> fanBatteryVolts;
  ComputerPower computerPower = ComputerPower::Unknown;
  // The fan was opened or came back since the last evaluation.
  bool fanAppeared = false;
};

// How each rule stands at one evaluation, for the window, the tray and `aeroluxctl rule status`.
struct RuleStanding {
  enum class State {
    Holds,  // its condition holds (the first such rule wins)
    DoesNotHold,
    Settling,     // its reading changed and has not held for the settle time yet
    Unavailable,  // what it reads is not known (no fan numbers, an unknown power state)
    Broken,       // its profile is missing or broken: skipped, never applied in part
  };
  State state = State::DoesNotHold;
  friend bool operator==(const RuleStanding&, const RuleStanding&) = default;
};

struct RuleVerdict {
  // Index into the rules of the winning rule; empty when none holds.
  std::optional<int> winner;
  QList<RuleStanding> standings;
  friend bool operator==(const RuleVerdict&, const RuleVerdict&) = default;
};

// What the evaluation remembers from one call to the next: which side of each threshold a
// reading settled on, and since when a changed reading has held. The caller keeps it and passes
// it in again; a new RuleMemory is a console that just started.
struct RuleMemory {
  // The settled value of each kind of reading and, while a new value settles, the value and since
  // when it has held. Kept per reading, not per rule, so that reordering rules keeps them.
  struct Settling {
    std::optional<bool> settled;
    std::optional<bool> pending;
    QDateTime pendingSince;
    friend bool operator==(const Settling&, const Settling&) = default;
  };
  Settling fanOnUsb;
  // Per battery threshold (volts), since rules may name different ones.
  QList<std::pair<double, Settling>> fanBatteryBelow;
  Settling computerOnBattery;
  friend bool operator==(const RuleMemory&, const RuleMemory&) = default;
};

// A reading must hold this long before it counts (fan readings and the computer's power; time
// windows and the fan appearing count at once).
inline constexpr int kRuleSettleMs = 5000;

// The fan's supply (Vbus): about 5 V from USB (never under 4.4 V at a device that USB powers
// within its limits), and from its battery at most the cell's 4.2 V (4.35 V for a high-voltage
// cell) less a little. It counts as on USB above 4.6 V and as on battery below 4.4 V; between the
// two it stays where it was, and a first reading there is placed at 4.5 V.
inline constexpr double kFanOnUsbAboveVolts = 4.6;
inline constexpr double kFanOnBatteryBelowVolts = 4.4;
inline constexpr double kFanFirstSupplyEdgeVolts = 4.5;
// A battery that fell below a rule's voltage is below it until it rises above that voltage plus
// this much.
inline constexpr double kFanBatteryHysteresisVolts = 0.1;

// The rules as a pure function of (rules, what they read, the clock, the last events, what the
// previous evaluations settled) -> the winning rule. `profileUsable` says whether a profile name
// names a profile that can be applied.
RuleVerdict evaluateRules(const RuleList& rules, const RuleInputs& inputs, RuleMemory& memory,
                          const std::function<bool(const QString&)>& profileUsable);

// A profile that moves the reading its own rule depends on (a fast one sags the battery under a
// "battery below" rule, the quiet one lets it recover) would switch back and forth for ever, one
// settle time apart. This many automatic switches within this long pause the rules until "Resume
// rules".
inline constexpr int kRuleLoopSwitches = 5;
inline constexpr qint64 kRuleLoopWindowMs = 10 * 60 * 1000;

// When an automatic switch happens, given the verdicts in order; the console's rule runner feeds
// it and applies what it answers. `atMs` is a steady clock's time of the verdict.
//  - A profile is applied when the winning rule changes, never again while it stays the same.
//  - A change by hand pauses the rules until the winning rule next changes, or resume().
//  - A failed apply is not retried while the winner stays the same; fanReturned() allows one more
//    try of the current winner.
//  - The kRuleLoopSwitches-th switch within kRuleLoopWindowMs is made, and then the rules pause
//    (looping()) until resume(): neither a new winner nor a hand change lifts that pause.
class RuleSwitcher {
 public:
  // The rule to apply now (its index), if any.
  std::optional<int> next(const RuleVerdict& verdict, qint64 atMs);
  // The same, with the winner told apart by the rule itself rather than by its place: rules
  // reordered or added above it (an edit in the window) leave the same rule winning, which is
  // neither applied again nor lifts a pause; a winning rule that was edited counts as a new one.
  std::optional<int> next(const RuleVerdict& verdict, const RuleList& rules, qint64 atMs);
  // Also starts the count of switches afresh: the user has taken a hand in what the fan runs.
  void changedByHand();
  // "Resume rules": the current winner is applied at the next verdict.
  void resume();
  void applyFailed();
  void fanReturned();
  bool paused() const { return paused_ || looping_; }
  // Paused because the rules switched kRuleLoopSwitches times within kRuleLoopWindowMs.
  bool looping() const { return looping_; }

 private:
  std::optional<int> step(bool winnerChanged, std::optional<int> winner, qint64 atMs);
  void count(qint64 atMs);

  std::optional<int> lastWinner_;
  std::optional<Rule> lastRule_;
  bool applied_ = false;
  bool paused_ = false;
  bool failed_ = false;
  bool looping_ = false;
  // When the latest switches were asked for, oldest first; no more than the guard needs.
  QList<qint64> switchedAtMs_;
};

// "22:00 to 07:00", "Mon–Fri 08:00 to 17:00", "fan on battery", "fan battery below 3.60 V",
// "computer on AC power", "fan connected": what a rule's condition says, for lists and
// notifications.
QString conditionText(const RuleCondition& condition);
// "Night — 22:00 to 07:00": why an automatic switch happened.
QString switchReason(const Rule& rule);
// "Rules paused: they switched 5 times in 10 minutes": why the rules stopped by themselves.
QString loopPauseText();

}  // namespace aerolux
