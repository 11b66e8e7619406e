#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>
#include <stdexcept>

#include "rule.h"
#include "rule_eval.h"

namespace aerolux {

// How the rules stand in the running console: the rule that wins now, the readings it used and
// each rule's standing. The console builds it from its latest evaluation; it travels as JSON
// (the console socket's "rule-status", `aeroluxctl rule status --json`) and aeroluxctl prints it.
struct RuleStatus {
  struct Entry {
    QString profile;
    QString condition;  // conditionText()
    RuleStanding::State state = RuleStanding::State::DoesNotHold;
    friend bool operator==(const Entry&, const Entry&) = default;
  };
  // When the rules were last evaluated, wall-clock local time, and what they read then.
  QDateTime evaluatedAt;
  std::optional<double> fanSupplyVolts;
  std::optional<double> fanBatteryVolts;
  ComputerPower computerPower = ComputerPower::Unknown;
  // Index into `rules` of the rule that wins; empty when none holds.
  std::optional<int> winner;
  // A change by hand paused the rules (until the winner changes, or "Resume rules").
  bool paused = false;
  QList<Entry> rules;
  // Why the rules file cannot be used (no rule runs then); empty when it can.
  QString problem;
  friend bool operator==(const RuleStatus&, const RuleStatus&) = default;
};

// A status that is not one (another program's, a damaged line).
class RuleStatusError : public std::runtime_error {
 public:
  explicit RuleStatusError(const QString& message)
      : std::runtime_error(message.toStdString()), message_(message) {}
  const QString& message() const { return message_; }

 private:
  QString message_;
};

// The status of one evaluation of `rules`.
RuleStatus ruleStatusOf(const RuleList& rules, const RuleInputs& inputs, const RuleVerdict& verdict,
                        bool paused);

QJsonObject ruleStatusJson(const RuleStatus& status);
// Reads it strictly, as the console socket reads everything: throws RuleStatusError.
RuleStatus ruleStatusFromJson(const QJsonObject& object);

// As `aeroluxctl rule status` prints it, one line each: the winner, the readings, the rules.
QStringList ruleStatusLines(const RuleStatus& status);

// "holds", "does not hold", "settling", "unavailable", "broken".
QString standingText(RuleStanding::State state);

}  // namespace aerolux
