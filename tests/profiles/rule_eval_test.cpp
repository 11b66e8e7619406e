/*
 * Checks the automatic rules in two stages. evaluateRules takes the rules, the current inputs and
 * a RuleMemory, and gives each rule's standing and the index of the winner; RuleSwitcher turns a
 * run of such verdicts into the few moments when a profile is applied. The memory carries settling
 * and hysteresis from one evaluation to the next, and the switcher carries the last winner and any
 * pause, so each case starts with fresh ones and feeds its steps in order. Time is passed in, so
 * nothing here waits. The last test covers the texts shown for conditions.
 */
#include "rule_eval.h"

#include <gtest/gtest.h>

#include <QTimeZone>

namespace aerolux {
namespace {

using State = RuleStanding::State;

// A named zone keeps the results the same on a machine set to another one, and it has the two
// clock changes the tests need. It relies on the system's time zone data.
const QTimeZone kBerlin("Europe/Berlin");

QDateTime berlin(int year, int month, int day, int hour, int minute, int second = 0) {
  return QDateTime(QDate(year, month, day), QTime(hour, minute, second), kBerlin);
}

// Monday 2027-01-04 in Berlin, the clock most cases start from.
QDateTime monday(int hour, int minute, int second = 0) {
  return berlin(2027, 1, 4, hour, minute, second);
}

// Bit 0 is Monday and bit 6 is Sunday, so 0x7f is the whole week and 0x1f is Monday to Friday.
constexpr unsigned kMon = 1u << 0, kFri = 1u << 4, kSat = 1u << 5, kSun = 1u << 6;

Rule timeRule(const QString& profile, unsigned days, QTime start, QTime end) {
  return Rule{profile, TimeWindow{days, start, end}};
}

// Tells evaluateRules which profiles can be applied. "Gone" is the one name refused, so a rule for
// it stands as Broken.
bool usable(const QString& name) { return name != QLatin1String("Gone"); }

// Evaluates one rule once with an empty memory: a time window has to be decided by the given time
// alone, with nothing carried over.
State windowState(const TimeWindow& window, const QDateTime& now) {
  RuleMemory memory;
  RuleInputs inputs;
  inputs.now = now;
  return evaluateRules({{Rule{"Night", window}}}, inputs, memory, usable).standings.at(0).state;
}

struct WindowCase {
  const char* what;
  TimeWindow window;
  QDateTime now;
  State expected;
};

TEST(RuleWindow, HoldsByTheWallClockOfTheGivenTime) {
  // A start later than the end runs past midnight. The start belongs to the window and the end
  // does not: 22:00 holds, 07:00 does not.
  const TimeWindow night{0x7f, QTime(22, 0), QTime(7, 0)};
  // Friday night only: it runs into Saturday morning, and not into Friday morning.
  const TimeWindow fridayNight{kFri, QTime(22, 0), QTime(7, 0)};
  const TimeWindow mondayWork{kMon, QTime(8, 0), QTime(17, 0)};
  // An equal start and end mean the whole of each chosen day, from midnight up to the next
  // midnight.
  const TimeWindow weekend{kSat | kSun, QTime(0, 0), QTime(0, 0)};
  // 2027-03-28: clocks go from 02:00 to 03:00; 2027-10-31: from 03:00 back to 02:00.
  const TimeWindow inTheGap{0x7f, QTime(2, 30), QTime(4, 0)};
  // On the long night this window holds, ends and holds again. 00:15 UTC is 02:15 by summer time,
  // 00:45 is 02:45 and outside, and 01:15 is 02:15 once more by winter time.
  const TimeWindow toHalfPastTwo{0x7f, QTime(22, 0), QTime(2, 30)};
  // The wall shows 02:15 twice that night; each is built from its UTC time.
  const auto fallBackNight = [](int utcHour, int minute) {
    // A local time of 02:15 would be ambiguous that night, while a UTC time names one instant.
    return QDateTime(QDate(2027, 10, 31), QTime(utcHour, minute), QTimeZone::utc())
        .toTimeZone(kBerlin);
  };
  const QDateTime beforeFallBack = fallBackNight(0, 15);
  const QDateTime afterFallBack = fallBackNight(1, 15);
  // The weekday is that of the window's start: Saturday 06:59 still belongs to Friday's window,
  // and Friday 06:00 does not. On the night of the skip the wall goes from 01:59 to 03:00, which
  // is past 02:30 and before 04:00, so the window holds although its start never showed. For
  // Tokyo, 23:30 in Berlin is 07:30, past the end.
  const WindowCase cases[] = {
      {"before the start", night, monday(21, 59, 59), State::DoesNotHold},
      {"at the start", night, monday(22, 0), State::Holds},
      {"past midnight", night, monday(3, 0), State::Holds},
      {"the end is outside", night, monday(7, 0), State::DoesNotHold},
      {"Friday evening", fridayNight, berlin(2027, 1, 8, 23, 0), State::Holds},
      {"Saturday morning belongs to Friday", fridayNight, berlin(2027, 1, 9, 6, 59), State::Holds},
      {"Friday morning belongs to Thursday", fridayNight, berlin(2027, 1, 8, 6, 0),
       State::DoesNotHold},
      {"Saturday evening", fridayNight, berlin(2027, 1, 9, 23, 0), State::DoesNotHold},
      {"on its weekday", mondayWork, monday(12, 0), State::Holds},
      {"on another weekday", mondayWork, berlin(2027, 1, 5, 12, 0), State::DoesNotHold},
      {"start equal to end is the whole day", weekend, berlin(2027, 1, 10, 0, 0), State::Holds},
      {"the whole day, not the next", weekend, berlin(2027, 1, 11, 0, 0), State::DoesNotHold},
      {"a start the clock skipped", inTheGap, berlin(2027, 3, 28, 3, 0), State::Holds},
      {"the hour before the skip", inTheGap, berlin(2027, 3, 28, 1, 59), State::DoesNotHold},
      {"the first 02:15 of the long night", toHalfPastTwo, beforeFallBack, State::Holds},
      {"02:45, summer time", toHalfPastTwo, fallBackNight(0, 45), State::DoesNotHold},
      {"the second 02:15", toHalfPastTwo, afterFallBack, State::Holds},
      // The same instant as 22:30 in Berlin is 06:30 in Tokyo: a new time zone moves the window.
      {"after a move to Tokyo", night, monday(22, 30).toTimeZone(QTimeZone("Asia/Tokyo")),
       State::Holds},
      {"a move to Tokyo ends the night", night, monday(23, 30).toTimeZone(QTimeZone("Asia/Tokyo")),
       State::DoesNotHold},
  };
  // Makes sure the zone data has this clock change. Without it the two instants would not both
  // read 02:15, and the cases built on them would test something else.
  ASSERT_EQ(beforeFallBack.time(), QTime(2, 15));
  ASSERT_EQ(afterFallBack.time(), QTime(2, 15));
  for (const WindowCase& c : cases) {
    EXPECT_EQ(windowState(c.window, c.now), c.expected) << c.what;
  }
}

TEST(RuleWindow, AMachineAsleepThroughTheStartSwitchesToTheRuleOfNow) {
  // The two windows meet without a gap or an overlap, so exactly one rule holds at a time.
  const RuleList rules{{timeRule("Night", 0x7f, QTime(22, 0), QTime(7, 0)),
                        timeRule("Day", 0x7f, QTime(7, 0), QTime(22, 0))}};
  RuleMemory memory;
  RuleSwitcher switcher;
  RuleInputs inputs;
  inputs.now = monday(21, 0);
  // Day, at index 1, wins at 21:00. The second argument is the time in milliseconds; it stays 0
  // because two switches are too few for the loop limit to matter.
  EXPECT_EQ(switcher.next(evaluateRules(rules, inputs, memory, usable), 0), 1);
  // The next evaluation comes after the resume, hours past the night's start.
  inputs.now = berlin(2027, 1, 5, 1, 30);
  EXPECT_EQ(switcher.next(evaluateRules(rules, inputs, memory, usable), 0), 0);
  // One minute later the same rule still wins, so there is nothing more to apply.
  inputs.now = berlin(2027, 1, 5, 1, 31);
  EXPECT_EQ(switcher.next(evaluateRules(rules, inputs, memory, usable), 0), std::nullopt);
}

// One reading fed at times the test holds, and how one rule stands after each.
struct Reading {
  // Counted from the start of the case, not from the reading before.
  int atMs;
  // Empty when the fan gives no number, which makes the rule Unavailable.
  std::optional<double> volts;
  State expected;
};

// The readings of one case are fed in order and share one memory, so each expected state depends
// on those before it.
struct ThresholdCase {
  const char* what;
  RuleCondition condition;
  bool supply;  // the reading is the supply voltage, else the battery voltage
  std::vector<Reading> readings;
};

TEST(RuleThresholds, SettleAndHysteresis) {
  // Times are written relative to the constant, so each case probes the last millisecond that
  // still settles and the first that counts, whatever its value.
  const int settle = kRuleSettleMs;
  const FanSupply onBattery{FanSupply::Source::Battery};
  const FanSupply onUsb{FanSupply::Source::Usb};
  // The rule starts to hold below 3.6 V, not at it, and lets go only at a higher voltage: 3.69
  // still holds, while 3.71 ends it after the settle time.
  const FanBatteryBelow below{3.6};
  // The supply has two edges with a band between them. 4.15 V counts as battery and 4.65 V as USB,
  // while 4.45 and 4.55 V keep whatever was decided before. A change has to last the full settle
  // time, and a rule that held goes on holding until then. Two things take effect without that
  // wait: the first reading, as there is no earlier state to keep, and the loss of the readings.
  const ThresholdCase cases[] = {
      {"a first reading counts at once", onUsb, true, {{0, 5.02, State::Holds}}},
      {"leaving USB settles before it counts",
       onBattery,
       true,
       {{0, 5.0, State::DoesNotHold},
        {1000, 3.7, State::Settling},
        {1000 + settle - 1, 3.7, State::Settling},
        {1000 + settle, 3.7, State::Holds}}},
      {"the rule that holds keeps holding while the change settles",
       onUsb,
       true,
       {{0, 5.0, State::Holds},
        {1000, 3.7, State::Holds},
        {1000 + settle, 3.7, State::DoesNotHold}}},
      {"a dip that comes back before the settle time is forgotten",
       onBattery,
       true,
       {{0, 5.0, State::DoesNotHold},
        {1000, 3.7, State::Settling},
        {2000, 5.0, State::DoesNotHold},
        {3000, 3.7, State::Settling},
        {3000 + settle - 1, 3.7, State::Settling}}},
      {"between the edges the supply stays on USB",
       onUsb,
       true,
       {{0, 5.0, State::Holds}, {1000, 4.45, State::Holds}, {1000 + settle, 4.45, State::Holds}}},
      {"a full battery's supply counts as the battery",
       onBattery,
       true,
       {{0, 5.0, State::DoesNotHold},
        {1000, 4.15, State::Settling},
        {1000 + settle, 4.15, State::Holds}}},
      {"between the edges the supply stays on battery",
       onBattery,
       true,
       {{0, 3.7, State::Holds},
        {1000, 4.55, State::Holds},
        {1000 + settle, 4.55, State::Holds},
        {1000 + 2 * settle, 4.65, State::Holds},
        {1000 + 3 * settle, 4.65, State::DoesNotHold}}},
      {"no numbers from the fan",
       onBattery,
       true,
       {{0, 3.7, State::Holds}, {1000, std::nullopt, State::Unavailable}}},
      {"the battery falls below",
       below,
       false,
       {{0, 3.65, State::DoesNotHold},
        {1000, 3.59, State::Settling},
        {1000 + settle, 3.59, State::Holds}}},
      {"a first reading at the threshold is not below",
       below,
       false,
       {{0, 3.6, State::DoesNotHold}}},
      {"a battery wavering around the threshold stays below",
       below,
       false,
       {{0, 3.55, State::Holds},
        {1000, 3.65, State::Holds},
        {1000 + settle, 3.62, State::Holds},
        {1000 + 2 * settle, 3.69, State::Holds},
        {1000 + 3 * settle, 3.71, State::Holds},
        {1000 + 4 * settle, 3.71, State::DoesNotHold}}},
      {"a battery gone with its fan", below, false, {{0, std::nullopt, State::Unavailable}}},
  };
  for (const ThresholdCase& c : cases) {
    const RuleList rules{{Rule{"Quiet", c.condition}}};
    // Created per case and kept across its readings. A new one for each reading would make every
    // reading a first one, and nothing would ever settle.
    RuleMemory memory;
    for (const Reading& reading : c.readings) {
      RuleInputs inputs;
      inputs.now = monday(12, 0).addMSecs(reading.atMs);
      (c.supply ? inputs.fanSupplyVolts : inputs.fanBatteryVolts) = reading.volts;
      const RuleVerdict verdict = evaluateRules(rules, inputs, memory, usable);
      EXPECT_EQ(verdict.standings.at(0).state, reading.expected)
          << c.what << ", at " << reading.atMs << " ms";
      // Only a rule that holds can win; one that is settling or unavailable leaves the verdict
      // without a winner.
      EXPECT_EQ(verdict.winner.has_value(), reading.expected == State::Holds) << c.what;
    }
  }
}

TEST(RuleThresholds, TheSettleTimeIsRealTimeAcrossAClockChange) {
  const RuleList rules{{Rule{"Quiet", FanSupply{FanSupply::Source::Battery}}}};
  RuleMemory memory;
  RuleInputs inputs;
  inputs.fanSupplyVolts = 5.0;
  // Three seconds before the clocks skip an hour. This first reading counts at once as USB power,
  // so the drop to 3.7 V below is a change that has to settle.
  inputs.now = berlin(2027, 3, 28, 1, 59, 57);
  evaluateRules(rules, inputs, memory, usable);
  inputs.fanSupplyVolts = 3.7;
  inputs.now = berlin(2027, 3, 28, 1, 59, 58);
  EXPECT_EQ(evaluateRules(rules, inputs, memory, usable).standings[0].state, State::Settling);
  // Five seconds later by the wall: 03:00:03, an hour and five seconds by the wall clock's face.
  inputs.now = berlin(2027, 3, 28, 3, 0, 2);
  EXPECT_EQ(evaluateRules(rules, inputs, memory, usable).standings[0].state, State::Settling);
  // Five real seconds after the drop, which is long enough.
  inputs.now = berlin(2027, 3, 28, 3, 0, 3);
  EXPECT_EQ(evaluateRules(rules, inputs, memory, usable).standings[0].state, State::Holds);

  // A clock set back does not count as time held: the wait starts again.
  inputs.fanSupplyVolts = 5.0;
  inputs.now = berlin(2027, 3, 28, 3, 10, 0);
  evaluateRules(rules, inputs, memory, usable);
  // The supply went back to USB at 03:10:00, and an hour before that instant the wall shows
  // 01:10:00. The time since the change would now be negative, so the wait is counted from here.
  inputs.now = inputs.now.addSecs(-3600);
  EXPECT_EQ(evaluateRules(rules, inputs, memory, usable).standings[0].state, State::Holds);
  inputs.now = inputs.now.addMSecs(kRuleSettleMs - 1);
  EXPECT_EQ(evaluateRules(rules, inputs, memory, usable).standings[0].state, State::Holds);
  // The full settle time after the clock was set back. Counted from 03:10:00, the change would
  // need another hour to take effect.
  inputs.now = inputs.now.addMSecs(1);
  EXPECT_EQ(evaluateRules(rules, inputs, memory, usable).standings[0].state, State::DoesNotHold);
}

TEST(RuleThresholds, RulesOfDifferentBatteryVoltagesSettleEachOnTheirOwn) {
  // Rules 0 and 2 share one threshold and differ in profile, so they also share one state in the
  // memory.
  const RuleList rules{{Rule{"Low", FanBatteryBelow{3.5}}, Rule{"Lower", FanBatteryBelow{3.3}},
                        Rule{"Also low", FanBatteryBelow{3.5}}}};
  RuleMemory memory;
  RuleInputs inputs;
  inputs.now = monday(12, 0);
  // The first reading sets both thresholds to "not below" at once. Starting with 3.4 V would let
  // the rules hold without settling.
  inputs.fanBatteryVolts = 3.8;
  evaluateRules(rules, inputs, memory, usable);
  inputs.fanBatteryVolts = 3.4;
  // The wait starts at the first evaluation that sees 3.4 V, however long ago the reading before
  // it was. The rules can therefore hold only one settle time later.
  inputs.now = inputs.now.addMSecs(kRuleSettleMs);
  evaluateRules(rules, inputs, memory, usable);
  inputs.now = inputs.now.addMSecs(kRuleSettleMs);
  const RuleVerdict verdict = evaluateRules(rules, inputs, memory, usable);
  // 3.4 V is below 3.5 but not below 3.3. Rule 2 holds as well, but the first rule in the list
  // that holds wins.
  EXPECT_EQ(verdict.winner, 0);
  EXPECT_EQ(verdict.standings[1].state, State::DoesNotHold);
  EXPECT_EQ(verdict.standings[2].state, State::Holds);
  // One entry per distinct voltage, 3.5 and 3.3, not one per rule.
  EXPECT_EQ(memory.fanBatteryBelow.size(), 2);
}

TEST(RuleConditions, ComputerPowerAndTheFanAppearingAndBrokenProfiles) {
  // The order matters: the rule whose profile cannot be used comes first, so the next one with the
  // same condition has to win in its place.
  const RuleList rules{{Rule{"Gone", FanAppears{}}, Rule{"Plugged", FanAppears{}},
                        Rule{"Mobile", ComputerPowerIs{ComputerPowerIs::Source::Battery}},
                        Rule{"Desk", ComputerPowerIs{ComputerPowerIs::Source::Ac}}}};
  RuleMemory memory;
  RuleInputs inputs;
  inputs.now = monday(12, 0);
  inputs.fanAppeared = true;
  RuleVerdict verdict = evaluateRules(rules, inputs, memory, usable);
  // computerPower has not been set yet, so both power rules are unavailable and do not stand in
  // the way.
  EXPECT_EQ(verdict.winner, 1);
  const QList<RuleStanding> unknown{
      {State::Broken}, {State::Holds}, {State::Unavailable}, {State::Unavailable}};
  EXPECT_EQ(verdict.standings, unknown);

  // The event holds for one evaluation only, and a rule first in the list masks nothing after.
  inputs.fanAppeared = false;
  // The first known power source counts at once, like a first voltage reading.
  inputs.computerPower = ComputerPower::Ac;
  verdict = evaluateRules(rules, inputs, memory, usable);
  EXPECT_EQ(verdict.winner, 3);
  EXPECT_EQ(verdict.standings[1].state, State::DoesNotHold);

  inputs.computerPower = ComputerPower::Battery;
  inputs.now = inputs.now.addSecs(1);
  verdict = evaluateRules(rules, inputs, memory, usable);
  // While the change to battery settles, the AC rule goes on winning, so there is no moment
  // without a winner.
  EXPECT_EQ(verdict.winner, 3);
  EXPECT_EQ(verdict.standings[2].state, State::Settling);
  inputs.now = inputs.now.addMSecs(kRuleSettleMs);
  verdict = evaluateRules(rules, inputs, memory, usable);
  EXPECT_EQ(verdict.winner, 2);

  // A power service that stops answering: neither rule holds, and nothing wins.
  inputs.computerPower = ComputerPower::Unknown;
  // The time has not moved since the last evaluation: losing the source takes effect at once,
  // without a settle time.
  verdict = evaluateRules(rules, inputs, memory, usable);
  EXPECT_EQ(verdict.winner, std::nullopt);
  EXPECT_EQ(verdict.standings[2].state, State::Unavailable);
}

// The switcher through a run of verdicts and events; `apply` is what next() answers.
struct SwitchStep {
  // Looping is not an event but a check that the switcher has paused because of too many switches.
  // The others are calls on the switcher.
  enum Kind { Verdict, ByHand, Resume, Failed, FanReturned, Looping } kind;
  // The winning rule's index for a Verdict step, empty when no rule holds. Other kinds of step do
  // not use it.
  std::optional<int> winner = std::nullopt;
  // The index that has to be applied, empty when next() must ask for nothing.
  std::optional<int> apply = std::nullopt;
  // When the verdict comes, in minutes; unless given, one minute after the verdict before.
  std::optional<double> atMinute = std::nullopt;
};

struct SwitchCase {
  const char* what;
  std::vector<SwitchStep> steps;
};

TEST(RuleSwitcherTest, AppliesOnceAWinnerAndNeverFightsTheHand) {
  using S = SwitchStep;
  // The loop limit is the fifth switch in less than ten minutes. Verdicts at minutes 1, 2, 3, 4
  // and 9.9 span 8.9 minutes: the fifth is still made, then the rules pause. Switches at 0, 2.5,
  // 5, 7.5 and 10 span exactly ten and go on. A pause by hand ends with the next change of winner;
  // the loop pause outlasts such a change, a hand change and an hour's wait, and only resume()
  // lifts it. A fan's return allows a new try only after a failed apply.
  const SwitchCase cases[] = {
      {"applied when the winner changes, never again while it stays",
       {{S::Verdict, 0, 0}, {S::Verdict, 0}, {S::Verdict, 0}, {S::Verdict, 1, 1}}},
      {"nothing holds: nothing is applied", {{S::Verdict}, {S::Verdict}, {S::Verdict, 2, 2}}},
      {"a hand change pauses until the next change of winner",
       {{S::Verdict, 0, 0},
        {S::ByHand},
        {S::Verdict, 0},
        {S::Verdict, 0},
        {S::Verdict, 1, 1},
        {S::Verdict, 1}}},
      {"a hand change, then no rule holds, then one does",
       {{S::Verdict, 0, 0}, {S::ByHand}, {S::Verdict}, {S::Verdict, 0, 0}}},
      {"resume applies the current winner once",
       {{S::Verdict, 0, 0},
        {S::ByHand},
        {S::Verdict, 0},
        {S::Resume},
        {S::Verdict, 0, 0},
        {S::Verdict, 0}}},
      {"resume with nothing winning applies nothing", {{S::Verdict}, {S::Resume}, {S::Verdict}}},
      {"a failed apply is not retried while the winner stays",
       {{S::Verdict, 0, 0}, {S::Failed}, {S::Verdict, 0}, {S::Verdict, 0}, {S::Verdict, 1, 1}}},
      {"the fan's return allows one more try",
       {{S::Verdict, 0, 0},
        {S::Failed},
        {S::Verdict, 0},
        {S::FanReturned},
        {S::Verdict, 0, 0},
        {S::Verdict, 0},
        {S::FanReturned},
        {S::Verdict, 0}}},
      {"the fan's return does not undo a pause",
       {{S::Verdict, 0, 0}, {S::Failed}, {S::ByHand}, {S::FanReturned}, {S::Verdict, 0}}},
      {"the first verdict applies its winner", {{S::Verdict, 3, 3}}},
      {"a fifth switch within ten minutes is made, then the rules pause until Resume",
       {{S::Verdict, 0, 0},
        {S::Verdict, 1, 1},
        {S::Verdict, 0, 0},
        {S::Verdict, 1, 1},
        {S::Verdict, 0, 0, 9.9},
        {S::Looping},
        {S::Verdict, 1},
        {S::ByHand},
        {S::Verdict, 0},
        {S::Looping},
        {S::Verdict, 1, std::nullopt, 60},
        {S::Resume},
        {S::Verdict, 1, 1},
        {S::Verdict, 0, 0},
        {S::Verdict, 1, 1}}},
      {"five switches spread over ten minutes or more go on",
       {{S::Verdict, 0, 0, 0},
        {S::Verdict, 1, 1, 2.5},
        {S::Verdict, 0, 0, 5},
        {S::Verdict, 1, 1, 7.5},
        {S::Verdict, 0, 0, 10},
        {S::Verdict, 1, 1, 12.5},
        {S::Verdict, 0, 0, 15}}},
      {"a retry on the fan's return counts, a winner that stays does not",
       {{S::Verdict, 0, 0},
        {S::Failed},
        {S::FanReturned},
        {S::Verdict, 0, 0},
        {S::Verdict, 0},
        {S::Verdict, 0},
        {S::Verdict, 1, 1},
        {S::Failed},
        {S::FanReturned},
        {S::Verdict, 1, 1},
        {S::Verdict, 2, 2},
        {S::Looping}}},
      {"a hand change starts the count afresh",
       {{S::Verdict, 0, 0},
        {S::Verdict, 1, 1},
        {S::Verdict, 0, 0},
        {S::Verdict, 1, 1},
        {S::ByHand},
        {S::Verdict, 0, 0},
        {S::Verdict, 1, 1},
        {S::Verdict, 0, 0},
        {S::Verdict, 1, 1}}},
  };
  for (const SwitchCase& c : cases) {
    // A fresh switcher per case, since the last winner, a pause and the recent switches would all
    // carry over.
    RuleSwitcher switcher;
    int index = 0;
    double minute = 0;
    for (const SwitchStep& step : c.steps) {
      // Starts from 0, so a first verdict without a time comes at minute 1. Other steps take no
      // time.
      if (step.kind == S::Verdict) minute = step.atMinute.value_or(minute + 1);
      switch (step.kind) {
        case S::Verdict: {
          RuleVerdict verdict;
          verdict.winner = step.winner;
          // next() takes milliseconds: minute 2.5 becomes 150000. The call records the switch as
          // well as answering, so it must be made exactly once per step.
          EXPECT_EQ(switcher.next(verdict, qint64(minute * 60000)), step.apply)
              << c.what << ", step " << index;
          break;
        }
        case S::Looping:
          EXPECT_TRUE(switcher.looping()) << c.what << ", step " << index;
          // Being stopped for looping is a kind of pause, so both have to be reported.
          EXPECT_TRUE(switcher.paused()) << c.what << ", step " << index;
          break;
        case S::ByHand:
          switcher.changedByHand();
          EXPECT_TRUE(switcher.paused()) << c.what;
          break;
        case S::Resume:
          switcher.resume();
          // Checked right after the call: the pause ends at once, while the winner is applied only
          // by the next verdict.
          EXPECT_FALSE(switcher.paused()) << c.what;
          break;
        case S::Failed:
          switcher.applyFailed();
          break;
        case S::FanReturned:
          switcher.fanReturned();
          break;
      }
      // Counts every step from 0, so the number in a failure message is the position in the case's
      // list.
      ++index;
    }
  }
}

// Here next() is also given the rule list, so that it can recognise the winner by the rule itself
// and not by its index. The standings stay empty, as only the winner is needed. All calls use time
// 0, and the four switches made stay below the limit of five.
TEST(RuleSwitcherTest, RulesReorderedAroundTheWinnerAreNoNewWinner) {
  const Rule night = timeRule("Night", 0x7f, QTime(22, 0), QTime(7, 0));
  const Rule quiet{"Quiet", FanSupply{FanSupply::Source::Battery}};
  const RuleList before{{quiet, night}};
  const RuleList reordered{{night, quiet}};
  RuleSwitcher switcher;
  // The time rule is second in this list, so index 1 wins.
  EXPECT_EQ(switcher.next(RuleVerdict{1, {}}, before, 0), 1);
  switcher.changedByHand();
  // The same rule, now first: still paused, nothing applied.
  EXPECT_EQ(switcher.next(RuleVerdict{0, {}}, reordered, 0), std::nullopt);
  EXPECT_TRUE(switcher.paused());
  switcher.resume();
  // The pause is over, so the rule is applied again, under the index it has now.
  EXPECT_EQ(switcher.next(RuleVerdict{0, {}}, reordered, 0), 0);

  // The winning rule edited to another profile is a new winner.
  RuleList edited = reordered;
  edited.rules[0].profile = "Late";
  // The index is the same as before, but the rule at it names another profile.
  EXPECT_EQ(switcher.next(RuleVerdict{0, {}}, edited, 0), 0);
  EXPECT_EQ(switcher.next(RuleVerdict{0, {}}, edited, 0), std::nullopt);
  // With no winner there is nothing to apply, and the profile in use stays.
  EXPECT_EQ(switcher.next(RuleVerdict{std::nullopt, {}}, edited, 0), std::nullopt);
  EXPECT_EQ(switcher.next(RuleVerdict{1, {}}, edited, 0), 1);
}

TEST(RuleTexts, SayWhatTheConditionIs) {
  // All seven days are left out of the text, Monday to Friday become a range, and other days are
  // listed, two neighbours included. An equal start and end read as "all day", and voltages have
  // two decimals, so 3.6 gives "3.60 V".
  const std::pair<RuleCondition, const char*> cases[] = {
      {TimeWindow{0x7f, QTime(22, 0), QTime(7, 0)}, "22:00 to 07:00"},
      {TimeWindow{0x1f, QTime(8, 0), QTime(17, 30)}, "Mon–Fri 08:00 to 17:30"},
      {TimeWindow{kMon | (1u << 2) | kFri, QTime(8, 0), QTime(9, 0)},
       "Mon, Wed, Fri 08:00 to 09:00"},
      {TimeWindow{kSat | kSun, QTime(0, 0), QTime(0, 0)}, "Sat, Sun all day"},
      {FanSupply{FanSupply::Source::Battery}, "fan on battery"},
      {FanSupply{FanSupply::Source::Usb}, "fan on USB power"},
      {FanBatteryBelow{3.6}, "fan battery below 3.60 V"},
      {ComputerPowerIs{ComputerPowerIs::Source::Ac}, "computer on AC power"},
      {ComputerPowerIs{ComputerPowerIs::Source::Battery}, "computer on battery"},
      {FanAppears{}, "fan connected"},
  };
  for (const auto& [condition, text] : cases) {
    // The expected texts hold a dash outside ASCII, so they are decoded explicitly as UTF-8.
    EXPECT_EQ(conditionText(condition), QString::fromUtf8(text));
  }
  // The reason for a switch is the profile's name, a dash and the text of the condition.
  EXPECT_EQ(switchReason(timeRule("Night", 0x7f, QTime(22, 0), QTime(7, 0))),
            QString::fromUtf8("Night — 22:00 to 07:00"));
}

}  // namespace
}  // namespace aerolux
