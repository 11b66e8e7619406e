#pragma once

#include <QByteArray>
#include <QFileSystemWatcher>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QTimer>

#include "curve_file.h"
#include "rule.h"

namespace aerolux {

// The rules file refuses a value as curve files do: naming the file, the field and the value.
using RuleFileError = CurveFileError;

inline constexpr char kRulesField[] = "rules";
inline constexpr char kRuleProfileField[] = "profile";
inline constexpr char kRuleWhenField[] = "when";
inline constexpr char kRuleDaysField[] = "days";
inline constexpr char kRuleStartField[] = "start";
inline constexpr char kRuleEndField[] = "end";
inline constexpr char kRuleSourceField[] = "source";
inline constexpr char kRuleVoltsField[] = "volts";

// The values of "when", one per kind of condition.
inline constexpr char kWhenTime[] = "time";
inline constexpr char kWhenFanSupply[] = "fan_supply";
inline constexpr char kWhenFanBatteryBelow[] = "fan_battery_below";
inline constexpr char kWhenComputerPower[] = "computer_power";
inline constexpr char kWhenFanAppears[] = "fan_appears";

// A rules file of a few rules is a few kilobytes; far more is not one.
inline constexpr qint64 kMaxRuleFileSize = 64 * 1024;
inline constexpr int kMaxRules = 100;

// The rules file beside the profile folder `profileFolder` (rules.json in the folder above it):
// inside it, the profile list would show it as a broken profile.
QString ruleFilePath(const QString& profileFolder);

// Throws RuleFileError for a rule that a file could not hold (a refused profile name, no day, a
// time that is not one, a voltage out of range). `field` prefixes the field names ("rules[2].").
void checkRule(const Rule& rule, const QString& file = {}, const QString& prefix = {});

// One rule as the file and `aeroluxctl rule list --json` write it, its unknown fields included.
QJsonObject ruleToJson(const Rule& rule);
// Throws RuleFileError naming `file` and `prefix` + the field.
Rule ruleFromJson(const QJsonObject& object, const QString& file = {}, const QString& prefix = {});

// Reads a rules file's text (docs/rule-file.md); `file` names it in errors.
RuleList parseRuleFile(const QByteArray& text, const QString& file);
RuleList readRuleFile(const QString& path);
// The file's text: one rule per line, known fields first in a fixed order, then the unknown ones
// by name. Throws for a rule that checkRule refuses.
QByteArray ruleFileText(const RuleList& rules);
// Writes the file in one piece (a crash leaves the old file or the new one, never half of one).
void writeRuleFile(const QString& path, const RuleList& rules);

// The rules file, kept in step with the disk: a change by another program or an editor is read
// again shortly after. A file that is missing holds no rules; one that cannot be read or is
// refused is broken (problem() says why), holds no rules, and is never written over.
class RuleStore : public QObject {
  Q_OBJECT

 public:
  explicit RuleStore(QString path, QObject* parent = nullptr);

  const QString& path() const { return path_; }
  const RuleList& rules() const { return rules_; }
  // Why the file cannot be used; empty when it can (or does not exist).
  const QString& problem() const { return problem_; }
  bool broken() const { return !problem_.isEmpty(); }

  // Reads the file again now; changed() follows when the rules or the problem differ.
  void reload();
  // Throws RuleFileError and leaves the file as it was: a rule refused, or a file on disk that
  // cannot be used (mended by hand or removed first).
  void save(const RuleList& rules);

 signals:
  void changed();

 private:
  void watch();

  QString path_;
  RuleList rules_;
  QString problem_;
  QFileSystemWatcher watcher_;
  // Coalesces the bursts of notices that one save by another program gives.
  QTimer reloadSoon_;
};

}  // namespace aerolux
