// Stand-ins for the rules' evaluation and the computer's power until their own land.
#include "computer_power.h"
#include "rule_eval.h"

namespace aerolux {
namespace {

// Debounces a yes/no reading: the first one is taken at once, a later change only after it has
// lasted kRuleSettleMs. Until then the old answer is returned and `settling` is set to true; it is
// never cleared here, so the caller must start it at false.
bool settle(RuleMemory::Settling& s, bool value, const QDateTime& now, bool& settling) {
  if (!s.settled) {
    s.settled = value;
    return value;
  }
  if (*s.settled == value) {
    // A reading back at the settled value drops the pending change, so a short dip must start its
    // wait anew.
    s.pending.reset();
    return value;
  }
  if (!s.pending || *s.pending != value) {
    s.pending = value;
    // The wait runs from the first differing reading; later equal ones leave this time alone.
    s.pendingSince = now;
  }
  if (s.pendingSince.msecsTo(now) >= kRuleSettleMs) {
    s.settled = value;
    s.pending.reset();
    return value;
  }
  settling = true;
  return *s.settled;
}

}  // namespace

RuleVerdict evaluateRules(const RuleList& rules, const RuleInputs& in, RuleMemory& memory,
                          const std::function<bool(const QString&)>& usable) {
  RuleVerdict verdict;
  for (const Rule& rule : rules.rules) {
    RuleStanding standing;
    bool holds = false;
    bool settling = false;
    bool unavailable = false;
    if (const auto* w = std::get_if<TimeWindow>(&rule.condition)) {
      const QTime t = in.now.time();
      // The start is included, the end is not. A window over midnight takes the second form: 22:00
      // to 06:00 holds at 23:00 and 05:59, not at 06:00. Equal ends hold all day.
      holds = w->start < w->end ? (t >= w->start && t < w->end) : (t >= w->start || t < w->end);
    } else if (const auto* s = std::get_if<FanSupply>(&rule.condition)) {
      if (!in.fanSupplyVolts) {
        unavailable = true;
      } else {
        // One memory serves all supply rules, so rules for opposite sources change over together.
        const bool usb = settle(memory.fanOnUsb, *in.fanSupplyVolts > 4.5, in.now, settling);
        holds = usb == (s->source == FanSupply::Source::Usb);
      }
    } else if (const auto* b = std::get_if<FanBatteryBelow>(&rule.condition)) {
      if (!in.fanBatteryVolts) {
        unavailable = true;
      } else {
        qsizetype i = 0;
        while (i < memory.fanBatteryBelow.size() && memory.fanBatteryBelow[i].first != b->volts) ++i;
        // Memory is keyed by the exact threshold, so rules with the same volts share one entry.
        if (i == memory.fanBatteryBelow.size()) memory.fanBatteryBelow.append(std::pair<double, RuleMemory::Settling>(b->volts, {}));
        auto& m = memory.fanBatteryBelow[i].second;
        const bool was = m.settled.value_or(false);
        // Hysteresis of 0.1 V: with a threshold of 3.5, 3.55 counts as below only if the settled
        // answer was already below.
        const bool below = was ? *in.fanBatteryVolts < b->volts + 0.1 : *in.fanBatteryVolts < b->volts;
        holds = settle(m, below, in.now, settling);
      }
    } else if (const auto* p = std::get_if<ComputerPowerIs>(&rule.condition)) {
      if (in.computerPower == ComputerPower::Unknown) {
        unavailable = true;
      } else {
        holds = (in.computerPower == ComputerPower::Ac) == (p->source == ComputerPowerIs::Source::Ac);
      }
    } else {
      holds = in.fanAppeared;
    }
    // The order is the precedence: an unusable profile hides every other state, and a settling
    // rule cannot win, whatever its old answer.
    if (!usable(rule.profile)) {
      standing.state = RuleStanding::State::Broken;
    } else if (unavailable) {
      standing.state = RuleStanding::State::Unavailable;
    } else if (settling) {
      standing.state = RuleStanding::State::Settling;
    } else {
      standing.state = holds ? RuleStanding::State::Holds : RuleStanding::State::DoesNotHold;
    }
    if (standing.state == RuleStanding::State::Holds && !verdict.winner) {
      // The first rule that holds wins. Its standing is not appended yet, so the size equals the
      // rule's index.
      verdict.winner = int(verdict.standings.size());
    }
    verdict.standings.append(standing);
  }
  return verdict;
}

// Hands out a winner once, then nothing until the winner changes, resume() or fanReturned().
std::optional<int> RuleSwitcher::next(const RuleVerdict& verdict) {
  const bool changed = verdict.winner != lastWinner_;
  if (changed) {
    lastWinner_ = verdict.winner;
    // Any change of winner, even to none, ends a pause made by hand.
    paused_ = false;
    failed_ = false;
    applied_ = false;
  }
  if (paused_ || failed_ || applied_ || !verdict.winner) return std::nullopt;
  applied_ = true;
  return verdict.winner;
}
void RuleSwitcher::changedByHand() { paused_ = true; }
void RuleSwitcher::resume() {
  paused_ = false;
  applied_ = false;
  failed_ = false;
}
void RuleSwitcher::applyFailed() { failed_ = true; }
// Allows the same winner to be applied again but keeps paused_, so a choice by hand outlasts a
// reconnect.
void RuleSwitcher::fanReturned() {
  failed_ = false;
  applied_ = false;
}

QString conditionText(const RuleCondition& condition) {
  if (const auto* w = std::get_if<TimeWindow>(&condition)) {
    return w->start.toString("HH:mm") + " to " + w->end.toString("HH:mm");
  }
  return QStringLiteral("other");
}
QString switchReason(const Rule& rule) {
  return rule.profile + QStringLiteral(" — ") + conditionText(rule.condition);
}

ComputerPowerWatch::ComputerPowerWatch(QObject* parent) : QObject(parent) {}
ComputerPowerWatch::~ComputerPowerWatch() = default;
void ComputerPowerWatch::setPower(ComputerPower power) {
  // Stored before the signal, which is emitted even when the value is the same.
  power_ = power;
  emit changed(power);
}
SleepWatch::SleepWatch(QObject* parent) : QObject(parent) {}
SleepWatch::~SleepWatch() = default;

}  // namespace aerolux
