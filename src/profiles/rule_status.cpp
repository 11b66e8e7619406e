#include "rule_status.h"

#include <QJsonArray>
#include <QJsonValue>
#include <cmath>

namespace aerolux {
namespace {

constexpr char kReadings[] = "readings";
constexpr char kEvaluatedAt[] = "time";
constexpr char kFanSupply[] = "fanSupplyVolts";
constexpr char kFanBattery[] = "fanBatteryVolts";
constexpr char kComputerPower[] = "computerPower";
constexpr char kWinner[] = "winner";
constexpr char kPaused[] = "paused";
constexpr char kRules[] = "rules";
constexpr char kProblem[] = "problem";
constexpr char kProfile[] = "profile";
constexpr char kCondition[] = "condition";
constexpr char kState[] = "state";

struct StateName {
  RuleStanding::State state;
  const char* json;
  const char* text;
};
constexpr StateName kStates[] = {
    {RuleStanding::State::Holds, "holds", "holds"},
    {RuleStanding::State::DoesNotHold, "does-not-hold", "does not hold"},
    {RuleStanding::State::Settling, "settling", "settling"},
    {RuleStanding::State::Unavailable, "unavailable", "unavailable"},
    {RuleStanding::State::Broken, "broken", "broken: its profile is missing or cannot be used"},
};

struct PowerName {
  ComputerPower power;
  const char* json;
};
constexpr PowerName kPowers[] = {{ComputerPower::Unknown, "unknown"},
                                 {ComputerPower::Ac, "ac"},
                                 {ComputerPower::Battery, "battery"}};

QJsonValue optionalNumber(const std::optional<double>& value) {
  return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

[[noreturn]] void refuse(const QString& field, const QString& problem) {
  throw RuleStatusError(QStringLiteral("rule status: %1: %2").arg(field, problem));
}

void onlyFields(const QJsonObject& object, std::initializer_list<const char*> known,
                const QString& where) {
  for (auto it = object.begin(); it != object.end(); ++it) {
    bool found = false;
    for (const char* name : known) found = found || it.key() == QLatin1String(name);
    if (!found) refuse(where + it.key(), QStringLiteral("not a field of the status"));
  }
}

QJsonValue required(const QJsonObject& object, const char* field, const QString& where) {
  const QJsonValue value = object.value(QLatin1String(field));
  if (value.isUndefined()) refuse(where + QLatin1String(field), QStringLiteral("missing"));
  return value;
}

QString text(const QJsonObject& object, const char* field, const QString& where = {}) {
  const QJsonValue value = required(object, field, where);
  if (!value.isString()) refuse(where + QLatin1String(field), QStringLiteral("not a text"));
  return value.toString();
}

std::optional<double> volts(const QJsonObject& object, const char* field, const QString& where) {
  const QJsonValue value = required(object, field, where);
  if (value.isNull()) return std::nullopt;
  if (!value.isDouble() || !std::isfinite(value.toDouble())) {
    refuse(where + QLatin1String(field), QStringLiteral("not a number or null"));
  }
  return value.toDouble();
}

QString voltsText(const std::optional<double>& value) {
  return value ? QStringLiteral("%1 V").arg(*value, 0, 'f', 2) : QStringLiteral("not known");
}

QString powerText(ComputerPower power) {
  switch (power) {
    case ComputerPower::Ac:
      return QStringLiteral("on AC power");
    case ComputerPower::Battery:
      return QStringLiteral("on battery");
    case ComputerPower::Unknown:
      break;
  }
  return QStringLiteral("not known");
}

}  // namespace

QString standingText(RuleStanding::State state) {
  for (const StateName& name : kStates) {
    if (name.state == state) return QLatin1String(name.text);
  }
  return {};
}

RuleStatus ruleStatusOf(const RuleList& rules, const RuleInputs& inputs, const RuleVerdict& verdict,
                        bool paused) {
  RuleStatus status;
  status.evaluatedAt = inputs.now;
  status.fanSupplyVolts = inputs.fanSupplyVolts;
  status.fanBatteryVolts = inputs.fanBatteryVolts;
  status.computerPower = inputs.computerPower;
  status.winner = verdict.winner;
  status.paused = paused;
  for (qsizetype i = 0; i < rules.rules.size(); ++i) {
    const Rule& rule = rules.rules[i];
    const RuleStanding::State state = i < verdict.standings.size()
                                          ? verdict.standings[i].state
                                          : RuleStanding::State::DoesNotHold;
    status.rules.append({rule.profile, conditionText(rule.condition), state});
  }
  return status;
}

QJsonObject ruleStatusJson(const RuleStatus& status) {
  QJsonArray rules;
  for (const RuleStatus::Entry& entry : status.rules) {
    const char* state = "";
    for (const StateName& name : kStates) {
      if (name.state == entry.state) state = name.json;
    }
    rules.append(QJsonObject{{QLatin1String(kProfile), entry.profile},
                             {QLatin1String(kCondition), entry.condition},
                             {QLatin1String(kState), QLatin1String(state)}});
  }
  const char* power = "unknown";
  for (const PowerName& name : kPowers) {
    if (name.power == status.computerPower) power = name.json;
  }
  const QJsonObject readings{
      {QLatin1String(kEvaluatedAt), status.evaluatedAt.isValid()
                                        ? QJsonValue(status.evaluatedAt.toString(Qt::ISODate))
                                        : QJsonValue(QJsonValue::Null)},
      {QLatin1String(kFanSupply), optionalNumber(status.fanSupplyVolts)},
      {QLatin1String(kFanBattery), optionalNumber(status.fanBatteryVolts)},
      {QLatin1String(kComputerPower), QLatin1String(power)}};
  QJsonObject object{{QLatin1String(kPaused), status.paused},
                     {QLatin1String(kWinner),
                      status.winner ? QJsonValue(*status.winner) : QJsonValue(QJsonValue::Null)},
                     {QLatin1String(kReadings), readings},
                     {QLatin1String(kRules), rules}};
  if (!status.problem.isEmpty()) object.insert(QLatin1String(kProblem), status.problem);
  return object;
}

RuleStatus ruleStatusFromJson(const QJsonObject& object) {
  onlyFields(object, {kPaused, kWinner, kReadings, kRules, kProblem}, {});
  RuleStatus status;
  const QJsonValue readingsValue = required(object, kReadings, {});
  if (!readingsValue.isObject()) refuse(QLatin1String(kReadings), QStringLiteral("not an object"));
  const QJsonObject readings = readingsValue.toObject();
  const QString in = QStringLiteral("readings.");
  onlyFields(readings, {kEvaluatedAt, kFanSupply, kFanBattery, kComputerPower}, in);
  const QJsonValue at = required(readings, kEvaluatedAt, in);
  if (!at.isNull()) {
    if (!at.isString()) refuse(in + QLatin1String(kEvaluatedAt), QStringLiteral("not a text"));
    status.evaluatedAt = QDateTime::fromString(at.toString(), Qt::ISODateWithMs);
    if (!status.evaluatedAt.isValid()) {
      refuse(in + QLatin1String(kEvaluatedAt), QStringLiteral("not a date and time"));
    }
  }
  status.fanSupplyVolts = volts(readings, kFanSupply, in);
  status.fanBatteryVolts = volts(readings, kFanBattery, in);
  const QString power = text(readings, kComputerPower, in);
  bool knownPower = false;
  for (const PowerName& name : kPowers) {
    if (power == QLatin1String(name.json)) {
      status.computerPower = name.power;
      knownPower = true;
    }
  }
  if (!knownPower) {
    refuse(in + QLatin1String(kComputerPower), QStringLiteral("not ac, battery or unknown"));
  }
  const QJsonValue paused = required(object, kPaused, {});
  if (!paused.isBool()) refuse(QLatin1String(kPaused), QStringLiteral("not true or false"));
  status.paused = paused.toBool();
  const QJsonValue rules = required(object, kRules, {});
  if (!rules.isArray()) refuse(QLatin1String(kRules), QStringLiteral("not a list"));
  const QJsonArray list = rules.toArray();
  for (qsizetype i = 0; i < list.size(); ++i) {
    const QString where = QStringLiteral("rules[%1].").arg(i);
    if (!list[i].isObject()) refuse(where.chopped(1), QStringLiteral("not an object"));
    const QJsonObject rule = list[i].toObject();
    onlyFields(rule, {kProfile, kCondition, kState}, where);
    RuleStatus::Entry entry{text(rule, kProfile, where), text(rule, kCondition, where)};
    const QString state = text(rule, kState, where);
    bool knownState = false;
    for (const StateName& name : kStates) {
      if (state == QLatin1String(name.json)) {
        entry.state = name.state;
        knownState = true;
      }
    }
    if (!knownState) refuse(where + QLatin1String(kState), QStringLiteral("not a standing"));
    status.rules.append(entry);
  }
  const QJsonValue winner = required(object, kWinner, {});
  if (!winner.isNull()) {
    const double index = winner.toDouble(-1);
    if (!winner.isDouble() || index != std::floor(index) || index < 0 || index >= list.size()) {
      refuse(QLatin1String(kWinner), QStringLiteral("not the index of a rule, nor null"));
    }
    status.winner = int(index);
  }
  const QJsonValue problem = object.value(QLatin1String(kProblem));
  if (!problem.isUndefined()) status.problem = text(object, kProblem);
  return status;
}

QStringList ruleStatusLines(const RuleStatus& status) {
  QStringList lines;
  if (!status.problem.isEmpty()) {
    lines << QStringLiteral("no rule runs: %1").arg(status.problem);
  } else if (status.rules.isEmpty()) {
    lines << QStringLiteral("no rules");
  } else if (status.winner) {
    const RuleStatus::Entry& winner = status.rules[*status.winner];
    lines << QStringLiteral("winning rule: %1. %2 — %3")
                 .arg(*status.winner + 1)
                 .arg(winner.profile, winner.condition);
  } else {
    lines << QStringLiteral("winning rule: none holds, nothing is switched");
  }
  if (status.paused) {
    lines << QStringLiteral(
        "paused by a change by hand, until the winning rule changes or Resume rules");
  }
  lines << QStringLiteral("readings%1: fan supply %2, fan battery %3, computer %4")
               .arg(status.evaluatedAt.isValid()
                        ? QStringLiteral(" at ") + status.evaluatedAt.toString(Qt::ISODate)
                        : QString(),
                    voltsText(status.fanSupplyVolts), voltsText(status.fanBatteryVolts),
                    powerText(status.computerPower));
  for (qsizetype i = 0; i < status.rules.size(); ++i) {
    const RuleStatus::Entry& entry = status.rules[i];
    lines << QStringLiteral("  %1. %2: %3 — %4")
                 .arg(i + 1)
                 .arg(entry.profile, entry.condition, standingText(entry.state));
  }
  return lines;
}

}  // namespace aerolux
