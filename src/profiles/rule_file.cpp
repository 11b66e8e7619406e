/*
 * Reads and writes the rules as JSON and keeps a list in memory in step with its file. Reading
 * goes from the file's bytes through parseRuleFile and ruleFromJson, and writing from ruleFileText
 * through ruleLine and ruleToJson; both ways pass checkRule, so a rule edited in memory meets the
 * same limits as one from disk. A problem is thrown as a RuleFileError that names the file, the
 * field and the reason. RuleStore sits on top: it reloads shortly after notices from the disk,
 * keeps either the rules or the problem, and refuses to save over a file it cannot read.
 */
#include "rule_file.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QLocale>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringList>
#include <cmath>

#include "json_fields.h"
#include "profile_name.h"

namespace aerolux {
namespace {

const QString kRuleFileWhat = QStringLiteral("a rules file");

// Monday first, so that an index here is also the bit number in TimeWindow::days.
const char* const kFileDayNames[] = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};

QString field(const char* name) { return QLatin1String(name); }

// The case numbers are the places of the types in RuleCondition, so a change to the variant's
// order must be made here and in conditionFields too, or rules are written under the wrong name.
// The compiler does not catch it.
QString whenName(const RuleCondition& condition) {
  switch (condition.index()) {
    case 0:
      return field(kWhenTime);
    case 1:
      return field(kWhenFanSupply);
    case 2:
      return field(kWhenFanBatteryBelow);
    case 3:
      return field(kWhenComputerPower);
    default:
      return field(kWhenFanAppears);
  }
}

QString whenChoices() {
  return QStringList{field(kWhenTime), field(kWhenFanSupply), field(kWhenFanBatteryBelow),
                     field(kWhenComputerPower), field(kWhenFanAppears)}
      .join(QStringLiteral(", "));
}

// The fields a rule of this kind holds besides "profile" and "when".
QStringList conditionFields(const RuleCondition& condition) {
  switch (condition.index()) {
    case 0:
      return {field(kRuleDaysField), field(kRuleStartField), field(kRuleEndField)};
    case 1:
    // The fan's supply and the computer's power share the one source field; the value of "when"
    // tells them apart.
    case 3:
      return {field(kRuleSourceField)};
    case 2:
      return {field(kRuleVoltsField)};
    default:
      return {};
  }
}

// True for a field of whatever kind of rule, not just the one at hand: reading uses it to refuse
// misplaced fields, writing to leave them out.
bool isAnyRuleField(const QString& name) {
  for (const char* known : {kRuleProfileField, kRuleWhenField, kRuleDaysField, kRuleStartField,
                            kRuleEndField, kRuleSourceField, kRuleVoltsField}) {
    if (name == QLatin1String(known)) return true;
  }
  return false;
}

bool isKnownTopField(const QString& name) {
  return name == QLatin1String(kCurveVersionField) || name == QLatin1String(kRulesField);
}

// The fewest digits that read back as the same double, so 3.6 is shown as "3.6" and not with a
// tail of rounding digits.
QString voltsText(double volts) {
  return QString::number(volts, 'g', QLocale::FloatingPointShortest);
}

QString voltsRange() {
  return QStringLiteral("%1 to %2 V")
      .arg(voltsText(FanBatteryBelow::kMinVolts), voltsText(FanBatteryBelow::kMaxVolts));
}

// Seconds appear only when they are not zero: 22:00:00 gives "22:00" and 22:00:30 gives
// "22:00:30". These are the two shapes readTime takes. Milliseconds are not written.
QString fileTimeText(const QTime& time) {
  return time.toString(time.second() ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm"));
}

QJsonValue required(const QJsonObject& object, const QString& name, const QString& file,
                    const QString& prefix) {
  const QJsonValue value = object.value(name);
  // Only an absent field is undefined. An explicit null counts as present and is then refused by
  // the caller's check of the type.
  if (value.isUndefined()) throw RuleFileError(file, prefix + name, QStringLiteral("missing"));
  return value;
}

QString requiredText(const QJsonObject& object, const QString& name, const QString& file,
                     const QString& prefix, const QString& expected) {
  const QJsonValue value = required(object, name, file, prefix);
  if (!value.isString()) {
    throw RuleFileError(file, prefix + name,
                        QStringLiteral("%1 is not %2").arg(jsonValueText(value), expected));
  }
  return value.toString();
}

// Sets one bit for each named day, so order and repeats do not matter: "mon", "wed", "mon" gives 1
// | 4 | 1 = 5. An empty list gives 0 here and is refused later by checkRule.
unsigned readDays(const QJsonObject& object, const QString& file, const QString& prefix) {
  const QString name = field(kRuleDaysField);
  const QString expected = QStringLiteral("a list of days (\"mon\" to \"sun\")");
  const QJsonValue value = required(object, name, file, prefix);
  if (!value.isArray()) {
    throw RuleFileError(file, prefix + name,
                        QStringLiteral("%1 is not %2").arg(jsonValueText(value), expected));
  }
  const QJsonArray list = value.toArray();
  unsigned days = 0;
  for (qsizetype i = 0; i < list.size(); ++i) {
    // Stops at the matching name or at 7 when there is none. The match is exact, so "Mon" or a
    // number in the list is refused, with its index in the reported field.
    int day = 0;
    while (day < 7 && list[i] != QJsonValue(QLatin1String(kFileDayNames[day]))) ++day;
    if (day == 7) {
      throw RuleFileError(
          file, QStringLiteral("%1%2[%3]").arg(prefix, name).arg(i),
          QStringLiteral("%1 is not a day (\"mon\" to \"sun\")").arg(jsonValueText(list[i])));
    }
    days |= 1u << day;
  }
  return days;
}

QTime readTime(const QJsonObject& object, const char* name, const QString& file,
               const QString& prefix) {
  const QString expected = QStringLiteral("a time of day (\"00:00\" to \"23:59\")");
  const QString text = requiredText(object, field(name), file, prefix, expected);
  // Fixes the length before the format is chosen by it below: "7:30" fails here, while "24:00" has
  // the right shape but gives an invalid QTime. Both end in the same error.
  static const QRegularExpression shape(QStringLiteral("^\\d\\d:\\d\\d(:\\d\\d)?$"));
  const QTime time = shape.match(text).hasMatch()
                         ? QTime::fromString(text, text.size() == 5 ? QStringLiteral("HH:mm")
                                                                    : QStringLiteral("HH:mm:ss"))
                         : QTime();
  if (!time.isValid()) {
    throw RuleFileError(file, prefix + field(name),
                        QStringLiteral("%1 is not %2").arg(jsonValueText(text), expected));
  }
  return time;
}

// One body for both Source enums. The caller pairs each text with its value, and the match is
// exact, including case.
template <typename Source>
Source readSource(const QJsonObject& object, const QString& file, const QString& prefix,
                  const char* first, Source firstSource, const char* second, Source secondSource) {
  const QString expected = QStringLiteral("\"%1\" or \"%2\"").arg(first, second);
  const QString text = requiredText(object, field(kRuleSourceField), file, prefix, expected);
  if (text == QLatin1String(first)) return firstSource;
  if (text == QLatin1String(second)) return secondSource;
  throw RuleFileError(file, prefix + field(kRuleSourceField),
                      QStringLiteral("%1 is not %2").arg(jsonValueText(text), expected));
}

double readVolts(const QJsonObject& object, const QString& file, const QString& prefix) {
  const QString name = field(kRuleVoltsField);
  const QJsonValue value = required(object, name, file, prefix);
  // Gives 0 for a value that is not a number, so the type is checked as well. Quoted "3.6" is
  // refused, not converted. Both limits are allowed, and kStepVolts is not enforced: 3.62 passes.
  const double volts = value.toDouble();
  if (!value.isDouble() || !(volts >= FanBatteryBelow::kMinVolts) ||
      !(volts <= FanBatteryBelow::kMaxVolts)) {
    throw RuleFileError(
        file, prefix + name,
        QStringLiteral("%1 is not a number from %2").arg(jsonValueText(value), voltsRange()));
  }
  return volts;
}

// Only the fields of the named kind are read here; ruleFromJson deals with the rest. An unknown
// kind is an error, unlike an unknown field, because a rule without a condition could not be
// evaluated.
RuleCondition readCondition(const QJsonObject& object, const QString& when, const QString& file,
                            const QString& prefix) {
  if (when == QLatin1String(kWhenTime)) {
    TimeWindow window;
    window.days = readDays(object, file, prefix);
    window.start = readTime(object, kRuleStartField, file, prefix);
    window.end = readTime(object, kRuleEndField, file, prefix);
    return window;
  }
  if (when == QLatin1String(kWhenFanSupply)) {
    return FanSupply{readSource(object, file, prefix, "usb", FanSupply::Source::Usb, "battery",
                                FanSupply::Source::Battery)};
  }
  if (when == QLatin1String(kWhenFanBatteryBelow)) {
    return FanBatteryBelow{readVolts(object, file, prefix)};
  }
  if (when == QLatin1String(kWhenComputerPower)) {
    return ComputerPowerIs{readSource(object, file, prefix, "ac", ComputerPowerIs::Source::Ac,
                                      "battery", ComputerPowerIs::Source::Battery)};
  }
  if (when == QLatin1String(kWhenFanAppears)) return FanAppears{};
  throw RuleFileError(file, prefix + field(kRuleWhenField),
                      QStringLiteral("%1 is not a condition this program knows (%2)")
                          .arg(jsonValueText(when), whenChoices()));
}

// Does no escaping, so it is only for the field name constants; names that come from a file go
// through oneLineJson.
QByteArray quoted(const char* name) { return '"' + QByteArray(name) + '"'; }

// The rule's fields on one line: the known ones in a fixed order, then the kept ones by name.
QByteArray ruleLine(const Rule& rule) {
  const QJsonObject object = ruleToJson(rule);
  // QJsonObject hands out its keys sorted by name, so the order a person expects to read has to be
  // given here.
  QStringList order{field(kRuleProfileField), field(kRuleWhenField)};
  order += conditionFields(rule.condition);
  QByteArray line = "{";
  auto append = [&line](const QString& name, const QJsonValue& value) {
    const QByteArray key = oneLineJson(name);
    const QByteArray text = oneLineJson(value);
    // A name or value that gives no text is left out whole, so the line never holds half a field.
    if (key.isEmpty() || text.isEmpty()) return;
    // The line starts as "{", so a size of 1 means that no field has been written and no comma is
    // due.
    if (line.size() > 1) line += ", ";
    line += key + ": " + text;
  };
  for (const QString& name : order) {
    const QJsonValue value = object.value(name);
    // A list of days as a person writes it, with a space after each comma.
    if (value.isArray()) {
      QByteArrayList items;
      for (const QJsonValue& item : value.toArray()) items << oneLineJson(item);
      if (line.size() > 1) line += ", ";
      line += oneLineJson(name) + ": [" + items.join(", ") + ']';
      continue;
    }
    append(name, value);
  }
  for (auto other = object.begin(); other != object.end(); ++other) {
    if (!order.contains(other.key())) append(other.key(), other.value());
  }
  return line + '}';
}

}  // namespace

// The rules file lies beside the profile folder, not in it: "/a/profiles/" gives "/a/rules.json".
// Without cleanPath the trailing slash would make path() return the profile folder itself.
QString ruleFilePath(const QString& profileFolder) {
  const QFileInfo folder(QDir::cleanPath(profileFolder));
  return QDir(folder.path()).filePath(QStringLiteral("rules.json"));
}

// The limits a rule must meet both when read and when written. The prefix, such as the list's name
// with "[2].", is put before the field's name so that the error points at the third rule.
void checkRule(const Rule& rule, const QString& file, const QString& prefix) {
  const QString problem = profileNameProblem(rule.profile);
  if (!problem.isEmpty()) throw RuleFileError(file, prefix + field(kRuleProfileField), problem);
  if (const auto* window = std::get_if<TimeWindow>(&rule.condition)) {
    // Needs at least one of bits 0 to 6 and none above them. A value such as 0x81 is refused
    // because ruleToJson would write only Monday and silently drop the rest.
    if ((window->days & 0x7fu) == 0 || (window->days & ~0x7fu) != 0) {
      throw RuleFileError(file, prefix + field(kRuleDaysField),
                          QStringLiteral("no day (at least one of \"mon\" to \"sun\")"));
    }
    if (!window->start.isValid()) {
      throw RuleFileError(file, prefix + field(kRuleStartField), QStringLiteral("not a time"));
    }
    if (!window->end.isValid()) {
      throw RuleFileError(file, prefix + field(kRuleEndField), QStringLiteral("not a time"));
    }
  }
  if (const auto* below = std::get_if<FanBatteryBelow>(&rule.condition)) {
    // Written as a negated range so that NaN, for which every comparison is false, is refused too;
    // JSON has no number for it.
    if (!(below->volts >= FanBatteryBelow::kMinVolts &&
          below->volts <= FanBatteryBelow::kMaxVolts)) {
      throw RuleFileError(
          file, prefix + field(kRuleVoltsField),
          QStringLiteral("%1 is not a number from %2").arg(voltsText(below->volts), voltsRange()));
    }
  }
}

QJsonObject ruleToJson(const Rule& rule) {
  QJsonObject object;
  for (auto other = rule.otherFields.begin(); other != rule.otherFields.end(); ++other) {
    // A kept field with the name of a known one is dropped: it could belong to another kind of
    // rule, and ruleFromJson would then refuse the written file.
    if (!isAnyRuleField(other.key())) object.insert(other.key(), other.value());
  }
  object.insert(field(kRuleProfileField), rule.profile);
  object.insert(field(kRuleWhenField), whenName(rule.condition));
  if (const auto* window = std::get_if<TimeWindow>(&rule.condition)) {
    QJsonArray days;
    // Days come out in week order however the file listed them: 0x15 (1 + 4 + 16) gives "mon",
    // "wed", "fri".
    for (int day = 0; day < 7; ++day) {
      if ((window->days >> day) & 1u) days.append(QLatin1String(kFileDayNames[day]));
    }
    object.insert(field(kRuleDaysField), days);
    object.insert(field(kRuleStartField), fileTimeText(window->start));
    object.insert(field(kRuleEndField), fileTimeText(window->end));
  } else if (const auto* supply = std::get_if<FanSupply>(&rule.condition)) {
    object.insert(field(kRuleSourceField), supply->source == FanSupply::Source::Usb
                                               ? QStringLiteral("usb")
                                               : QStringLiteral("battery"));
  } else if (const auto* below = std::get_if<FanBatteryBelow>(&rule.condition)) {
    object.insert(field(kRuleVoltsField), below->volts);
  } else if (const auto* power = std::get_if<ComputerPowerIs>(&rule.condition)) {
    object.insert(field(kRuleSourceField), power->source == ComputerPowerIs::Source::Ac
                                               ? QStringLiteral("ac")
                                               : QStringLiteral("battery"));
  }
  return object;
}

Rule ruleFromJson(const QJsonObject& object, const QString& file, const QString& prefix) {
  Rule rule;
  rule.profile = profileName(requiredText(object, field(kRuleProfileField), file, prefix,
                                          QStringLiteral("a profile's name")));
  const QString when = requiredText(object, field(kRuleWhenField), file, prefix,
                                    QStringLiteral("a condition (%1)").arg(whenChoices()));
  rule.condition = readCondition(object, when, file, prefix);
  // Depends on the condition just read, which is why "when" is read before the other fields are
  // sorted into own, misplaced and unknown.
  const QStringList own = conditionFields(rule.condition);
  for (auto entry = object.begin(); entry != object.end(); ++entry) {
    const QString& name = entry.key();
    if (name == QLatin1String(kRuleProfileField) || name == QLatin1String(kRuleWhenField) ||
        own.contains(name)) {
      continue;
    }
    // A field of another kind of rule is a slip of a hand edit, not a field of a newer version.
    if (isAnyRuleField(name)) {
      throw RuleFileError(file, prefix + name,
                          QStringLiteral("not a field of a %1 rule").arg(jsonValueText(when)));
    }
    rule.otherFields.insert(name, entry.value());
  }
  // Catches what the readers above let through, such as an empty list of days or a profile name
  // that is not allowed.
  checkRule(rule, file, prefix);
  return rule;
}

// All or nothing: one bad rule refuses the whole file. Since the first rule that holds wins,
// leaving one out would let a lower rule run in its place.
RuleList parseRuleFile(const QByteArray& text, const QString& file) {
  const QJsonObject object = jsonFileObject(text, file, kRuleFileWhat);
  checkJsonVersion(object, RuleList::kVersion, file);
  const QString name = field(kRulesField);
  const QJsonValue value = required(object, name, file, {});
  if (!value.isArray()) {
    throw RuleFileError(file, name,
                        QStringLiteral("%1 is not a list of rules").arg(jsonValueText(value)));
  }
  const QJsonArray list = value.toArray();
  if (list.size() > kMaxRules) {
    throw RuleFileError(file, name,
                        QStringLiteral("%1 rules, at most %2").arg(list.size()).arg(kMaxRules));
  }
  RuleList rules;
  for (qsizetype i = 0; i < list.size(); ++i) {
    // Counts from 0, so a problem in the third rule is reported under "[2]".
    const QString prefix = QStringLiteral("%1[%2]").arg(name).arg(i);
    if (!list[i].isObject()) {
      throw RuleFileError(
          file, prefix, QStringLiteral("%1 is not a rule (an object)").arg(jsonValueText(list[i])));
    }
    rules.rules.append(ruleFromJson(list[i].toObject(), file, prefix + u'.'));
  }
  for (auto entry = object.begin(); entry != object.end(); ++entry) {
    if (!isKnownTopField(entry.key())) rules.otherFields.insert(entry.key(), entry.value());
  }
  return rules;
}

RuleList readRuleFile(const QString& path) {
  return parseRuleFile(readSmallFile(path, kMaxRuleFileSize, kRuleFileWhat), path);
}

// Lays the text out by hand to get one rule per line. Errors thrown from here carry no file name;
// writeRuleFile adds it.
QByteArray ruleFileText(const RuleList& rules) {
  if (rules.rules.size() > kMaxRules) {
    throw RuleFileError(
        {}, field(kRulesField),
        QStringLiteral("%1 rules, at most %2").arg(rules.rules.size()).arg(kMaxRules));
  }
  QByteArray text = "{\n  " + quoted(kCurveVersionField) + ": " +
                    QByteArray::number(RuleList::kVersion) + ",\n  " + quoted(kRulesField) + ": [";
  for (qsizetype i = 0; i < rules.rules.size(); ++i) {
    // Must come before ruleLine, which writes whatever it is given.
    checkRule(rules.rules[i], {}, QStringLiteral("%1[%2].").arg(field(kRulesField)).arg(i));
    text += (i ? ",\n    " : "\n    ") + ruleLine(rules.rules[i]);
  }
  text += rules.rules.isEmpty() ? "]" : "\n  ]";
  const QByteArray end = "\n}\n";
  // The rules always fit; kept fields are left out once room runs out, so that the file written
  // is one this program reads back.
  const qsizetype room = kMaxRuleFileSize - end.size();
  for (auto other = rules.otherFields.begin(); other != rules.otherFields.end(); ++other) {
    // The version and the rules are already in the text; a second field of the same name would
    // make it ambiguous.
    if (isKnownTopField(other.key())) continue;
    const QByteArray key = oneLineJson(other.key());
    const QByteArray value = oneLineJson(other.value());
    if (key.isEmpty() || value.isEmpty()) continue;
    const QByteArray item = ",\n  " + key + ": " + value;
    // Goes on instead of stopping, as a shorter field further on may still fit.
    if (text.size() + item.size() > room) continue;
    text += item;
  }
  return text + end;
}

void writeRuleFile(const QString& path, const RuleList& rules) {
  QByteArray text;
  // The whole text is made before the file is opened, so a rule that is refused leaves the old
  // file untouched.
  try {
    text = ruleFileText(rules);
  } catch (const RuleFileError& error) {
    throw RuleFileError(path, error.field(), error.problem());
  }
  QSaveFile output(path);
  // QSaveFile writes to a temporary file that takes the old one's place only in commit(), which is
  // reached only after every byte was written. A full disk therefore leaves the old rules in
  // place.
  if (!output.open(QIODevice::WriteOnly) || output.write(text) != text.size() || !output.commit()) {
    throw RuleFileError(path, {},
                        QStringLiteral("cannot be written (%1)").arg(output.errorString()));
  }
}

RuleStore::RuleStore(QString path, QObject* parent)
    : QObject(parent), path_(QDir::cleanPath(std::move(path))) {
  // Each notice starts the wait again, so a burst gives one reload: notices at 0, 40 and 90 ms
  // lead to a single read at 240 ms.
  reloadSoon_.setSingleShot(true);
  reloadSoon_.setInterval(150);
  connect(&reloadSoon_, &QTimer::timeout, this, &RuleStore::reload);
  connect(&watcher_, &QFileSystemWatcher::directoryChanged, &reloadSoon_,
          qOverload<>(&QTimer::start));
  connect(&watcher_, &QFileSystemWatcher::fileChanged, &reloadSoon_, qOverload<>(&QTimer::start));
  reload();
}

void RuleStore::watch() {
  // The watches are built afresh on each reload. The checks for empty lists are there because
  // QFileSystemWatcher warns when given one.
  if (!watcher_.files().isEmpty()) watcher_.removePaths(watcher_.files());
  if (!watcher_.directories().isEmpty()) watcher_.removePaths(watcher_.directories());
  // The folder tells when the file is made or replaced (a save replaces it, which ends a watch of
  // the file itself); while the folder does not exist, the nearest one above it that does.
  QStringList paths;
  if (QFileInfo::exists(path_)) paths << path_;
  QString above = QFileInfo(path_).path();
  // Ends at the root, whose path is itself. With only "/a" present for "/a/b/rules.json", "/a" is
  // watched; making "/a/b" gives a notice, and the reload moves the watch down to it.
  while (!QFileInfo::exists(above) && QFileInfo(above).path() != above) {
    above = QFileInfo(above).path();
  }
  if (QFileInfo::exists(above)) paths << above;
  if (!paths.isEmpty()) watcher_.addPaths(paths);
}

void RuleStore::reload() {
  RuleList rules;
  QString problem;
  // No file is not a problem: it stands for an empty list. A file that cannot be used also leaves
  // the list empty, but with the reason in problem_; the rules loaded before are not kept.
  if (QFileInfo::exists(path_)) {
    try {
      rules = readRuleFile(path_);
    } catch (const RuleFileError& error) {
      problem = error.message();
    }
  }
  // Compared before the members are moved into, and announced only after they are set and the
  // watch is renewed, so a slot on changed() sees the new state. The watch is renewed even when
  // nothing differs, since a replaced file has lost its own.
  const bool differs = rules != rules_ || problem != problem_;
  rules_ = std::move(rules);
  problem_ = std::move(problem);
  watch();
  if (differs) emit changed();
}

void RuleStore::save(const RuleList& rules) {
  // Read again now, not from what was loaded: another program may have changed it since.
  if (QFileInfo::exists(path_)) {
    try {
      // Read only to see whether it can be used; the result is dropped, and the given list
      // replaces the file's contents without merging.
      readRuleFile(path_);
    } catch (const RuleFileError& error) {
      throw RuleFileError(
          path_, {},
          QStringLiteral("cannot be used, so it is not replaced (%1)").arg(error.message()));
    }
  }
  const QString folder = QFileInfo(path_).path();
  // Also succeeds when the folder is already there.
  if (!QDir().mkpath(folder)) {
    throw RuleFileError(folder, {}, QStringLiteral("the folder cannot be made"));
  }
  writeRuleFile(path_, rules);
  // Brings the members up to date before save returns. The watcher's own notice for this write
  // comes later, finds the same rules and emits nothing.
  reload();
}

}  // namespace aerolux
