// The rules' status as the console sends it and aeroluxctl prints it.
#include "rule_status.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

namespace aerolux {
namespace {

// A text that does not parse marks the test as failed but does not stop it: document.object() is
// then an empty object.
QJsonObject json(const char* text) {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(QByteArray(text), &error);
  EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
  return document.object();
}

// What a console answers, as its documentation spells it.
constexpr char kNight[] =
    R"({"paused":true,"winner":1,"readings":{"time":"2027-01-05T22:10:00+01:00",)"
    R"("fanSupplyVolts":3.71,"fanBatteryVolts":null,"computerPower":"unknown"},"rules":[)"
    R"({"profile":"Desk","condition":"computer on AC power","state":"unavailable"},)"
    R"({"profile":"Night","condition":"22:00 to 07:00","state":"holds"},)"
    R"({"profile":"Eco","condition":"fan battery below 3.50 V","state":"does-not-hold"}]})";

TEST(RuleStatus, TheConsolesAnswerIsReadAndWrittenAgainUnchanged) {
  const RuleStatus status = ruleStatusFromJson(json(kNight));
  EXPECT_TRUE(status.paused);
  // The winner is an index from 0 into the rules, so 1 is Night.
  ASSERT_EQ(status.winner, 1);
  ASSERT_EQ(status.rules.size(), 3);
  EXPECT_EQ(status.rules[1].profile, QStringLiteral("Night"));
  EXPECT_EQ(status.rules[0].state, RuleStanding::State::Unavailable);
  EXPECT_EQ(status.rules[2].state, RuleStanding::State::DoesNotHold);
  EXPECT_EQ(status.fanSupplyVolts, 3.71);
  // A null reading becomes an empty optional. It must be written back as null, not left out, for
  // the comparison of the JSON below to hold.
  EXPECT_FALSE(status.fanBatteryVolts.has_value());
  EXPECT_EQ(status.computerPower, ComputerPower::Unknown);
  EXPECT_EQ(status.evaluatedAt.offsetFromUtc(), 3600);
  // Compares JSON objects, so the order of the fields is free, but the time must come back with
  // its own offset of +01:00, not turned into UTC.
  EXPECT_EQ(ruleStatusJson(status), json(kNight));
  EXPECT_EQ(ruleStatusFromJson(ruleStatusJson(status)), status);
}

TEST(RuleStatus, AStatusOfAnEvaluationNamesEachRuleAndTheWinner) {
  RuleList rules;
  rules.rules = {{QStringLiteral("Boost"), FanAppears{}},
                 {QStringLiteral("Eco"), FanBatteryBelow{3.5}}};
  RuleInputs inputs;
  inputs.now = QDateTime(QDate(2027, 1, 5), QTime(8, 0));
  inputs.fanBatteryVolts = 3.4;
  inputs.computerPower = ComputerPower::Ac;
  // Filled in by hand: no rule is evaluated here. The standings run parallel to the rules, so the
  // second entry, Holds, belongs to Eco.
  RuleVerdict verdict;
  verdict.winner = 1;
  verdict.standings = {{RuleStanding::State::DoesNotHold}, {RuleStanding::State::Holds}};
  const RuleStatus status = ruleStatusOf(rules, inputs, verdict, false);
  const QStringList lines = ruleStatusLines(status);
  ASSERT_GE(lines.size(), 4);
  // Index 1 is printed as 2: the lines count rules from 1, the status from 0.
  EXPECT_EQ(lines[0], QStringLiteral("winning rule: 2. Eco — fan battery below 3.50 V"));
  // Only the end of the line is compared. fanSupplyVolts was left unset in the inputs and so reads
  // as not known, and 3.4 gets two decimals.
  EXPECT_TRUE(lines[1].endsWith(
      QStringLiteral("fan supply not known, fan battery 3.40 V, computer on AC power")))
      << lines[1].toStdString();
  EXPECT_EQ(lines[2], QStringLiteral("  1. Boost: fan connected — does not hold"));
  EXPECT_EQ(lines[3], QStringLiteral("  2. Eco: fan battery below 3.50 V — holds"));
  EXPECT_EQ(ruleStatusFromJson(ruleStatusJson(status)), status);
}

TEST(RuleStatus, NoneHoldingAndPausedAreSaid) {
  RuleStatus status = ruleStatusFromJson(json(kNight));
  // Night still has the state "holds" in this status, so the first line must follow the winner
  // alone and not look through the states.
  status.winner.reset();
  const QStringList lines = ruleStatusLines(status);
  EXPECT_EQ(lines[0], QStringLiteral("winning rule: none holds, nothing is switched"));
  EXPECT_TRUE(lines[1].startsWith(QStringLiteral("paused by a change by hand")));
  EXPECT_EQ(ruleStatusLines(RuleStatus{}).first(), QStringLiteral("no rules"));
}

// Anything else is not answered as if it were understood: the field is named.
TEST(RuleStatus, WhatIsNotAStatusIsRefusedByField) {
  // Each row changes one place in kNight. With three rules the indexes are 0 to 2, so winner 3 is
  // just out of range. Unlike in the rules file, an unknown field such as "mood" is refused, not
  // kept.
  const struct {
    const char* from;
    const char* to;
    const char* field;
  } cases[] = {
      {R"("paused":true)", R"("paused":1)", "paused"},
      {R"("winner":1)", R"("winner":3)", "winner"},
      {R"("winner":1)", R"("winner":0.5)", "winner"},
      {R"("state":"holds")", R"("state":"wins")", "rules[1].state"},
      {R"("computerPower":"unknown")", R"("computerPower":"mains")", "readings.computerPower"},
      {R"("fanSupplyVolts":3.71)", R"("fanSupplyVolts":"3.71")", "readings.fanSupplyVolts"},
      {R"("time":"2027-01-05T22:10:00+01:00")", R"("time":"tonight")", "readings.time"},
      {R"("paused":true,)", R"("paused":true,"mood":"calm",)", "mood"},
      {R"({"profile":"Desk",)", R"({"index":0,"profile":"Desk",)", "rules[0].index"},
      {R"("paused":true,)", "", "paused"},
  };
  for (const auto& c : cases) {
    QByteArray text(kNight);
    // Without this, a row whose text no longer occurs in kNight would pass the good status on and
    // look like a parser that accepts too much.
    ASSERT_TRUE(text.contains(c.from)) << c.from;
    text.replace(c.from, c.to);
    try {
      ruleStatusFromJson(QJsonDocument::fromJson(text).object());
      ADD_FAILURE() << "taken: " << c.to;
    } catch (const RuleStatusError& e) {
      EXPECT_TRUE(e.message().contains(QLatin1String(c.field) + u':'))
          << c.to << ": " << e.message().toStdString();
    }
  }
}

}  // namespace
}  // namespace aerolux
