#include "rule_eval.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace aerolux {
namespace {

using State = RuleStanding::State;

bool onDay(unsigned days, const QDate& date) { return (days >> (date.dayOfWeek() - 1)) & 1u; }

// Read from the wall clock of `now` alone, so that a daylight-saving change, a new time zone or a
// sleep through the start all give the rule that holds at this wall-clock time.
State windowState(const TimeWindow& window, const QDateTime& now) {
  if (!now.isValid()) return State::Unavailable;
  if (!window.start.isValid() || !window.end.isValid()) return State::DoesNotHold;
  const QDate today = now.date();
  const QTime time = now.time();
  bool holds = false;
  if (window.start == window.end) {
    holds = onDay(window.days, today);
  } else if (window.start < window.end) {
    holds = onDay(window.days, today) && time >= window.start && time < window.end;
  } else {
    // Past midnight: the part after midnight belongs to the day before.
    holds = (onDay(window.days, today) && time >= window.start) ||
            (onDay(window.days, today.addDays(-1)) && time < window.end);
  }
  return holds ? State::Holds : State::DoesNotHold;
}

// A reading that crossed its threshold (`crossed`, already with hysteresis) becomes the settled
// one only after it has held for the settle time. The first reading after none counts at once:
// there is nothing to flap from, and a console that starts (or a fan that comes back) should not
// run a lower rule for a few seconds and then switch again.
void settle(RuleMemory::Settling& memory, bool crossed, const QDateTime& now) {
  if (!memory.settled) {
    memory.settled = crossed;
    memory.pending.reset();
    memory.pendingSince = {};
    return;
  }
  if (crossed == *memory.settled) {
    memory.pending.reset();
    memory.pendingSince = {};
    return;
  }
  // A clock set back restarts the wait rather than shortening or lengthening it by the jump.
  if (memory.pending != crossed || !memory.pendingSince.isValid() || now < memory.pendingSince) {
    memory.pending = crossed;
    memory.pendingSince = now;
  }
  if (memory.pendingSince.msecsTo(now) >= kRuleSettleMs) {
    memory.settled = crossed;
    memory.pending.reset();
    memory.pendingSince = {};
  }
}

// The side of a threshold a reading is on now: it leaves the side it was last on (the one waiting
// to settle, else the settled one) only past the far edge of the hysteresis band.
// A first reading is placed by `firstEdge`.
bool crossedWithHysteresis(const RuleMemory::Settling& memory, double volts, double lowEdge,
                           double highEdge, double firstEdge, bool aboveMeansTrue) {
  const std::optional<bool> last = memory.pending ? memory.pending : memory.settled;
  bool above;
  if (!last) {
    above = volts >= firstEdge;
  } else {
    const bool wasAbove = *last == aboveMeansTrue;
    above = wasAbove ? volts >= lowEdge : volts > highEdge;
  }
  return above == aboveMeansTrue;
}

// How a rule reading a settled yes/no stands: the settled value decides (so that a rule that holds
// keeps holding until the change has settled, and the winner does not pass through a lower rule
// on the way); a rule that the waiting value would make hold is shown as settling.
State settledState(const RuleMemory::Settling& memory, bool wanted) {
  if (!memory.settled) return State::Settling;
  if (*memory.settled == wanted) return State::Holds;
  return memory.pending == wanted ? State::Settling : State::DoesNotHold;
}

bool sameVolts(double a, double b) { return std::abs(a - b) < 1e-9; }

RuleMemory::Settling& batteryMemory(RuleMemory& memory, double volts) {
  for (auto& [threshold, settling] : memory.fanBatteryBelow) {
    if (sameVolts(threshold, volts)) return settling;
  }
  memory.fanBatteryBelow.append(std::pair<double, RuleMemory::Settling>(volts, {}));
  return memory.fanBatteryBelow.back().second;
}

void updateMemory(const RuleList& rules, const RuleInputs& inputs, RuleMemory& memory) {
  if (inputs.fanSupplyVolts && std::isfinite(*inputs.fanSupplyVolts)) {
    settle(memory.fanOnUsb,
           crossedWithHysteresis(memory.fanOnUsb, *inputs.fanSupplyVolts, kFanOnBatteryBelowVolts,
                                 kFanOnUsbAboveVolts, kFanFirstSupplyEdgeVolts, true),
           inputs.now);
  } else {
    // A fan that comes back (or another fan) is read afresh.
    memory.fanOnUsb = {};
  }

  QList<std::pair<double, RuleMemory::Settling>> battery;
  const bool batteryKnown = inputs.fanBatteryVolts && std::isfinite(*inputs.fanBatteryVolts);
  for (const Rule& rule : rules.rules) {
    const auto* below = std::get_if<FanBatteryBelow>(&rule.condition);
    if (!below || !batteryKnown) continue;
    if (std::any_of(battery.begin(), battery.end(),
                    [&](const auto& entry) { return sameVolts(entry.first, below->volts); })) {
      continue;
    }
    RuleMemory::Settling settling = batteryMemory(memory, below->volts);
    settle(settling,
           crossedWithHysteresis(settling, *inputs.fanBatteryVolts, below->volts,
                                 below->volts + kFanBatteryHysteresisVolts, below->volts, false),
           inputs.now);
    battery.append(std::pair<double, RuleMemory::Settling>(below->volts, settling));
  }
  // Thresholds no rule names any more are forgotten.
  memory.fanBatteryBelow = std::move(battery);

  if (inputs.computerPower == ComputerPower::Unknown) {
    memory.computerOnBattery = {};
  } else {
    settle(memory.computerOnBattery, inputs.computerPower == ComputerPower::Battery, inputs.now);
  }
}

State conditionState(const RuleCondition& condition, const RuleInputs& inputs, RuleMemory& memory) {
  if (const auto* window = std::get_if<TimeWindow>(&condition)) {
    return windowState(*window, inputs.now);
  }
  if (const auto* supply = std::get_if<FanSupply>(&condition)) {
    if (!inputs.fanSupplyVolts || !std::isfinite(*inputs.fanSupplyVolts)) {
      return State::Unavailable;
    }
    return settledState(memory.fanOnUsb, supply->source == FanSupply::Source::Usb);
  }
  if (const auto* below = std::get_if<FanBatteryBelow>(&condition)) {
    if (!inputs.fanBatteryVolts || !std::isfinite(*inputs.fanBatteryVolts)) {
      return State::Unavailable;
    }
    return settledState(batteryMemory(memory, below->volts), true);
  }
  if (const auto* power = std::get_if<ComputerPowerIs>(&condition)) {
    if (inputs.computerPower == ComputerPower::Unknown) return State::Unavailable;
    return settledState(memory.computerOnBattery,
                        power->source == ComputerPowerIs::Source::Battery);
  }
  return inputs.fanAppeared ? State::Holds : State::DoesNotHold;
}

const char* const kDayNames[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

// "Mon–Fri", "Mon, Wed, Fri", "Sat, Sun": runs of three days or more as a range.
QString daysText(unsigned days) {
  QStringList parts;
  for (int day = 0; day < 7;) {
    if (!((days >> day) & 1u)) {
      ++day;
      continue;
    }
    int last = day;
    while (last + 1 < 7 && ((days >> (last + 1)) & 1u)) ++last;
    if (last - day >= 2) {
      parts << QStringLiteral("%1–%2").arg(QLatin1String(kDayNames[day]),
                                           QLatin1String(kDayNames[last]));
    } else {
      for (int each = day; each <= last; ++each) parts << QLatin1String(kDayNames[each]);
    }
    day = last + 1;
  }
  return parts.join(QStringLiteral(", "));
}

QString timeText(const QTime& time) {
  return time.toString(time.second() ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm"));
}

}  // namespace

RuleVerdict evaluateRules(const RuleList& rules, const RuleInputs& inputs, RuleMemory& memory,
                          const std::function<bool(const QString&)>& profileUsable) {
  updateMemory(rules, inputs, memory);
  RuleVerdict verdict;
  for (qsizetype i = 0; i < rules.rules.size(); ++i) {
    const Rule& rule = rules.rules[i];
    RuleStanding standing;
    standing.state = profileUsable && profileUsable(rule.profile)
                         ? conditionState(rule.condition, inputs, memory)
                         : State::Broken;
    if (standing.state == State::Holds && !verdict.winner) verdict.winner = int(i);
    verdict.standings.append(standing);
  }
  return verdict;
}

std::optional<int> RuleSwitcher::next(const RuleVerdict& verdict, qint64 atMs) {
  lastRule_.reset();
  return step(verdict.winner != lastWinner_, verdict.winner, atMs);
}

std::optional<int> RuleSwitcher::next(const RuleVerdict& verdict, const RuleList& rules,
                                      qint64 atMs) {
  std::optional<Rule> rule;
  if (verdict.winner && *verdict.winner >= 0 && *verdict.winner < rules.rules.size()) {
    rule = rules.rules[*verdict.winner];
  }
  const bool changed = rule != lastRule_ || verdict.winner.has_value() != lastWinner_.has_value();
  lastRule_ = std::move(rule);
  return step(changed, verdict.winner, atMs);
}

std::optional<int> RuleSwitcher::step(bool winnerChanged, std::optional<int> winner, qint64 atMs) {
  lastWinner_ = winner;
  // Stopped in a loop: the winner is followed, so that Resume applies the one of then.
  if (looping_) {
    applied_ = false;
    failed_ = false;
    return std::nullopt;
  }
  if (winnerChanged) {
    paused_ = false;
    failed_ = false;
    applied_ = winner.has_value();
    if (winner) count(atMs);
    return winner;
  }
  if (paused_ || failed_ || applied_ || !winner) return std::nullopt;
  applied_ = true;
  count(atMs);
  return winner;
}

void RuleSwitcher::count(qint64 atMs) {
  switchedAtMs_.append(atMs);
  while (switchedAtMs_.size() > kRuleLoopSwitches) switchedAtMs_.removeFirst();
  // A steady clock does not go back; should a caller's, the count starts from there.
  if (atMs < switchedAtMs_.front()) switchedAtMs_ = {atMs};
  if (switchedAtMs_.size() == kRuleLoopSwitches &&
      atMs - switchedAtMs_.front() < kRuleLoopWindowMs) {
    looping_ = true;
    switchedAtMs_.clear();
  }
}

void RuleSwitcher::changedByHand() {
  paused_ = true;
  switchedAtMs_.clear();
}

void RuleSwitcher::resume() {
  paused_ = false;
  failed_ = false;
  applied_ = false;
  looping_ = false;
  switchedAtMs_.clear();
}

void RuleSwitcher::applyFailed() { failed_ = true; }

void RuleSwitcher::fanReturned() {
  if (!failed_) return;
  failed_ = false;
  applied_ = false;
}

QString conditionText(const RuleCondition& condition) {
  if (const auto* window = std::get_if<TimeWindow>(&condition)) {
    const unsigned days = window->days & 0x7fu;
    const QString span =
        window->start == window->end
            ? QStringLiteral("all day")
            : QStringLiteral("%1 to %2").arg(timeText(window->start), timeText(window->end));
    if (days == 0x7fu) return span;
    if (days == 0) return QStringLiteral("no day, ") + span;
    return daysText(days) + u' ' + span;
  }
  if (const auto* supply = std::get_if<FanSupply>(&condition)) {
    return supply->source == FanSupply::Source::Usb ? QStringLiteral("fan on USB power")
                                                    : QStringLiteral("fan on battery");
  }
  if (const auto* below = std::get_if<FanBatteryBelow>(&condition)) {
    return QStringLiteral("fan battery below %1 V").arg(below->volts, 0, 'f', 2);
  }
  if (const auto* power = std::get_if<ComputerPowerIs>(&condition)) {
    return power->source == ComputerPowerIs::Source::Ac ? QStringLiteral("computer on AC power")
                                                        : QStringLiteral("computer on battery");
  }
  return QStringLiteral("fan connected");
}

QString switchReason(const Rule& rule) {
  return rule.profile + QStringLiteral(" — ") + conditionText(rule.condition);
}

QString loopPauseText() {
  return QStringLiteral("Rules paused: they switched %1 times in %2 minutes")
      .arg(kRuleLoopSwitches)
      .arg(kRuleLoopWindowMs / 60000);
}

}  // namespace aerolux
