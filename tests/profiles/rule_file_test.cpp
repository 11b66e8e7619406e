/*
 * Checks that lists of rules survive being written to text and parsed back, and that texts which
 * are not a rules file are refused with an exact message. The first tests work on byte arrays and
 * need no disk. The RuleStoreTest ones give a RuleStore a path in a temporary folder and follow it
 * through a missing file, a broken one and changes made on disk while it is open. Both groups
 * share everyKind() as their sample list.
 */
#include "rule_file.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "run_task.h"

namespace aerolux {
namespace {

// Holds each of the five conditions, with both sources of fan supply and of computer power, so a
// round trip covers how each is spelled. In the first rule 0x1f sets bits 0 to 4, Monday to
// Friday. That rule has to stay first, as a test below compares the start of the written text with
// it.
RuleList everyKind() {
  RuleList list;
  list.rules = {
      Rule{"Night", TimeWindow{0x1f, QTime(22, 0), QTime(7, 0)}},
      Rule{"Quiet", FanSupply{FanSupply::Source::Battery}},
      Rule{"Plugged", FanSupply{FanSupply::Source::Usb}},
      Rule{"Eco", FanBatteryBelow{3.55}},
      Rule{"Desk", ComputerPowerIs{ComputerPowerIs::Source::Ac}},
      Rule{"Mobile", ComputerPowerIs{ComputerPowerIs::Source::Battery}},
      Rule{"Boost", FanAppears{}},
  };
  return list;
}

// Pastes the text between the brackets unchanged, so it need not be one rule: two objects with a
// comma between them give rules[0] and rules[1].
QByteArray rulesFile(const QByteArray& rule) {
  return R"({"version": 1, "rules": [)" + rule + "]}";
}

// Puts the bytes on disk without going through ruleFileText, so a test can store text the parser
// refuses. The folder must exist, since opening a QFile does not create it.
void writeRuleText(const QString& path, const QByteArray& text) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(text);
}

QByteArray readRuleText(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(RuleFileTest, EveryKindOfRuleReadsBackAsItWasWritten) {
  const RuleList list = everyKind();
  const QByteArray text = ruleFileText(list);
  EXPECT_EQ(parseRuleFile(text, "rules.json"), list);
  // The layout is fixed to the byte, with one rule to a line and its fields in a set order. Bit 0
  // of the day mask is Monday.
  EXPECT_TRUE(
      text.startsWith("{\n  \"version\": 1,\n  \"rules\": [\n    {\"profile\": \"Night\", "
                      "\"when\": \"time\", \"days\": [\"mon\", \"tue\", \"wed\", \"thu\", "
                      "\"fri\"], \"start\": \"22:00\", \"end\": \"07:00\"},\n"))
      << text.constData();
  EXPECT_TRUE(
      text.contains("{\"profile\": \"Eco\", \"when\": \"fan_battery_below\", \"volts\": 3.55}"));
  // An empty list still has to be written with its "rules" field, because the parser refuses a
  // file without one.
  EXPECT_EQ(parseRuleFile(ruleFileText(RuleList{}), "rules.json"), RuleList{});

  // The JSON of one rule, as aeroluxctl prints it, is the file's.
  for (const Rule& rule : list.rules) EXPECT_EQ(ruleFromJson(ruleToJson(rule)), rule);
}

TEST(RuleFileTest, UnknownFieldsAreKeptAndNeverTakeAKnownOnesPlace) {
  const QByteArray text = R"({"version": 1, "comment": "mine", "rules": [
    {"profile": "Night", "when": "time", "days": ["sun", "sat"], "start": "22:00:30",
     "end": "07:00", "note": {"by": "hand"}}]})";
  RuleList list = parseRuleFile(text, "rules.json");
  ASSERT_EQ(list.rules.size(), 1);
  EXPECT_EQ(list.otherFields.value("comment"), QJsonValue("mine"));
  EXPECT_EQ(list.rules[0].otherFields.value("note").toObject().value("by"), QJsonValue("hand"));
  // Days are a set, not a sequence: sun before sat in the text gives bits 6 and 5, a mask of 96.
  // The seconds of 22:00:30 are kept too.
  EXPECT_EQ(std::get<TimeWindow>(list.rules[0].condition),
            (TimeWindow{(1u << 5) | (1u << 6), QTime(22, 0, 30), QTime(7, 0)}));
  EXPECT_EQ(parseRuleFile(ruleFileText(list), "rules.json"), list);

  // Extra fields with the names of known ones must lose to the rule itself when the text is
  // written. If they won, "when" would make this a fan_appears rule and "rules" would empty the
  // list.
  list.rules[0].otherFields.insert("when", "fan_appears");
  list.rules[0].otherFields.insert("volts", 3.0);
  list.otherFields.insert("rules", QJsonArray());
  const RuleList back = parseRuleFile(ruleFileText(list), "rules.json");
  ASSERT_EQ(back.rules.size(), 1);
  EXPECT_TRUE(std::holds_alternative<TimeWindow>(back.rules[0].condition));
}

TEST(RuleFileTest, RefusedFilesNameTheFileTheFieldAndTheValue) {
  // Messages are compared whole, so new wording in the parser needs a change here. Indexes in a
  // field's path count from 0: rules[0].days[1] is the second day of the first rule. The text in
  // the second row is 15 bytes long, so byte 15 is the position just past its end.
  const struct {
    QByteArray text;
    const char* message;
  } cases[] = {
      {"[]", "r.json: not a rules file (expected a JSON object)"},
      {"{\"version\": 1, ", "r.json: not valid JSON at byte 15 (unterminated object)"},
      {R"({"rules": []})", "r.json: version: missing"},
      {R"({"version": 2, "rules": []})",
       "r.json: version: 2 is not a version this program reads: it must be the number 1"},
      {R"({"version": 1})", "r.json: rules: missing"},
      {R"({"version": 1, "rules": {}})", "r.json: rules: an object is not a list of rules"},
      {rulesFile("3"), "r.json: rules[0]: 3 is not a rule (an object)"},
      {rulesFile(R"({"when": "fan_appears"})"), "r.json: rules[0].profile: missing"},
      {rulesFile(R"({"profile": " ", "when": "fan_appears"})"),
       "r.json: rules[0].profile: a profile needs a name"},
      {rulesFile(R"({"profile": "A"})"), "r.json: rules[0].when: missing"},
      {rulesFile(R"({"profile": "A", "when": "location"})"),
       "r.json: rules[0].when: \"location\" is not a condition this program knows (time, "
       "fan_supply, fan_battery_below, computer_power, fan_appears)"},
      {rulesFile(R"({"profile": "A", "when": "time", "days": "mon", "start": "08:00", )"
                 R"("end": "09:00"})"),
       "r.json: rules[0].days: \"mon\" is not a list of days (\"mon\" to \"sun\")"},
      {rulesFile(R"({"profile": "A", "when": "time", "days": ["mon", "Tue"], "start": "08:00", )"
                 R"("end": "09:00"})"),
       "r.json: rules[0].days[1]: \"Tue\" is not a day (\"mon\" to \"sun\")"},
      {rulesFile(R"({"profile": "A", "when": "time", "days": [], "start": "08:00", )"
                 R"("end": "09:00"})"),
       "r.json: rules[0].days: no day (at least one of \"mon\" to \"sun\")"},
      {rulesFile(R"({"profile": "A", "when": "time", "days": ["mon"], "start": "24:00", )"
                 R"("end": "09:00"})"),
       "r.json: rules[0].start: \"24:00\" is not a time of day (\"00:00\" to \"23:59\")"},
      {rulesFile(R"({"profile": "A", "when": "time", "days": ["mon"], "start": "8:00", )"
                 R"("end": "09:00"})"),
       "r.json: rules[0].start: \"8:00\" is not a time of day (\"00:00\" to \"23:59\")"},
      {rulesFile(R"({"profile": "A", "when": "time", "days": ["mon"], "start": "08:00"})"),
       "r.json: rules[0].end: missing"},
      {rulesFile(R"({"profile": "A", "when": "fan_supply", "source": "mains"})"),
       "r.json: rules[0].source: \"mains\" is not \"usb\" or \"battery\""},
      {rulesFile(R"({"profile": "A", "when": "computer_power", "source": "usb"})"),
       "r.json: rules[0].source: \"usb\" is not \"ac\" or \"battery\""},
      {rulesFile(R"({"profile": "A", "when": "fan_battery_below", "volts": 5})"),
       "r.json: rules[0].volts: 5 is not a number from 2.5 to 4.5 V"},
      {rulesFile(R"({"profile": "A", "when": "fan_battery_below", "volts": "3.6"})"),
       "r.json: rules[0].volts: \"3.6\" is not a number from 2.5 to 4.5 V"},
      {rulesFile(R"({"profile": "A", "when": "fan_appears", "volts": 3.6})"),
       "r.json: rules[0].volts: not a field of a \"fan_appears\" rule"},
      {rulesFile(R"({"profile": "A", "when": "fan_appears"}, {"profile": "B", "when": 4})"),
       "r.json: rules[1].when: 4 is not a condition (time, fan_supply, fan_battery_below, "
       "computer_power, fan_appears)"},
  };
  for (const auto& c : cases) {
    try {
      parseRuleFile(c.text, "r.json");
      ADD_FAILURE() << "accepted: " << c.text.constData();
    } catch (const RuleFileError& error) {
      EXPECT_EQ(error.message().toStdString(), c.message) << c.text.constData();
    }
  }
  // The program writes no file it would refuse.
  RuleList noDay;
  // A mask of 0 is the same rule as "days": [] above, and the writer must throw for it instead of
  // returning text the parser would refuse.
  noDay.rules = {Rule{"A", TimeWindow{0, QTime(8, 0), QTime(9, 0)}}};
  EXPECT_THROW(ruleFileText(noDay), RuleFileError);
}

TEST(RuleFileTest, TheFileSitsBesideTheProfileFolder) {
  EXPECT_EQ(ruleFilePath("/home/a/.config/aerolux/profiles"), "/home/a/.config/aerolux/rules.json");
  // The slash at the end must not count as one more folder level, or the rules would land inside
  // the profile folder.
  EXPECT_EQ(ruleFilePath("/home/a/.config/aerolux/profiles/"),
            "/home/a/.config/aerolux/rules.json");
}

// Each test gets a new object of this class, hence an empty folder of its own. The aerolux folder
// in the path does not exist yet, so a test that writes the file itself makes it first.
class RuleStoreTest : public ::testing::Test {
 protected:
  QTemporaryDir home;
  QString path = home.filePath("aerolux/rules.json");
};

TEST_F(RuleStoreTest, AMissingFileHoldsNoRulesAndASaveMakesItsFolder) {
  RuleStore store(path);
  EXPECT_TRUE(store.rules().rules.isEmpty());
  EXPECT_FALSE(store.broken());
  store.save(everyKind());
  EXPECT_EQ(store.rules(), everyKind());
  EXPECT_EQ(readRuleFile(path), everyKind());
}

TEST_F(RuleStoreTest, ABrokenFileIsShownWithItsReasonAndNeverWrittenOver) {
  QDir().mkpath(home.filePath("aerolux"));
  const QByteArray broken = rulesFile(R"({"profile": "A", "when": "fan_supply", "source": "x"})");
  writeRuleText(path, broken);
  RuleStore store(path);
  EXPECT_TRUE(store.broken());
  EXPECT_TRUE(store.problem().startsWith(path + ": rules[0].source: "))
      << store.problem().toStdString();
  EXPECT_TRUE(store.rules().rules.isEmpty());
  try {
    store.save(everyKind());
    ADD_FAILURE() << "saved over a broken file";
  } catch (const RuleFileError& error) {
    EXPECT_TRUE(error.message().contains("cannot be used, so it is not replaced"));
  }
  EXPECT_EQ(readRuleText(path), broken);
}

TEST_F(RuleStoreTest, PicksUpAChangeByAnotherProgram) {
  RuleStore store(path);
  QSignalSpy changed(&store, &RuleStore::changed);
  // The store was made while even the folder was missing, so it has to notice the folder appearing
  // and then the file in it.
  QDir().mkpath(home.filePath("aerolux"));
  writeRuleFile(path, everyKind());
  ASSERT_TRUE(test::spinUntil([&] { return store.rules() == everyKind(); }));
  EXPECT_GE(changed.count(), 1);

  writeRuleText(path, "{");
  ASSERT_TRUE(test::spinUntil([&] { return store.broken(); }));
  // The rules loaded a moment ago must go when the file breaks, not stay in force.
  EXPECT_TRUE(store.rules().rules.isEmpty());
  QFile::remove(path);
  ASSERT_TRUE(test::spinUntil([&] { return !store.broken(); }));
}

}  // namespace
}  // namespace aerolux
