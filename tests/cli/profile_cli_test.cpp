// aeroluxctl's profile commands as users run them, against a profile folder of the test's own.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include "own_console_socket.h"
#include "profile_file.h"

namespace aerolux::test {
namespace {

// What one finished aeroluxctl run left behind. The two streams are kept apart so that a test can
// require a refusal to print its reason on standard error and nothing on standard output.
struct CtlRun {
  int status = -1;
  QString out;
  QString err;
};

// GoogleTest builds a new fixture for each test, so each starts with an empty folder of its own,
// and nothing a test saves can reach the next one.
class ProfileCliTest : public ::testing::Test {
 protected:
  // home_ is declared last but is already constructed when this body runs. The call changes this
  // process's environment, so it has to come before the first ctl(), which hands a copy of that
  // environment to the child.
  ProfileCliTest() { useOwnConsoleSocket(home_); }

  CtlRun ctl(const QStringList& args) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Both variables point at the same folder, so folder() holds whichever of the two the
    // platform's aeroluxctl goes by.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.path());
    env.insert(QStringLiteral("APPDATA"), home_.path());
    process.setProcessEnvironment(env);
    process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/aeroluxctl"), args);
    // An EXPECT because ASSERT macros cannot be used in a function that returns a value: a run
    // that takes over 20 seconds is recorded as a failure and the test goes on.
    EXPECT_TRUE(process.waitForFinished(20000));
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
  }
  QString folder() const { return home_.filePath(QStringLiteral("aerolux/profiles")); }
  // The name is relative to the profiles folder, so "../rules.json" lands beside that folder, in
  // aerolux. An existing file is overwritten. The file is closed on return, so its text is on disk
  // before the next ctl() reads it.
  QString write(const QString& name, const QByteArray& text) {
    QDir().mkpath(folder());
    QFile file(folder() + u'/' + name);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    return file.fileName();
  }

  QTemporaryDir home_;
};

TEST_F(ProfileCliTest, SaveShowListAndDeleteAProfile) {
  // Kept outside the profiles folder, so the listing further down holds the two saved profiles and
  // nothing else.
  const QString curve = write(QStringLiteral("../rig.json"), R"({"version": 1,
    "points": [40, 55, 70, 60, 45, 35, 50, 65, 50, 40], "cycle_seconds": 60,
    "points_per_group": 4})");
  // The PWM options are given with gear 2 first on purpose: each value must go to the gear it
  // names, not to the place it was typed in.
  CtlRun saved = ctl({"profile", "save", "Night", "--gear", "2", "--pwm", "2=45", "--pwm", "1=30",
                   "--curve-file", curve});
  ASSERT_EQ(saved.status, 0) << saved.err.toStdString();
  EXPECT_TRUE(saved.out.startsWith("Saved profile \"Night\" in ")) << saved.out.toStdString();
  // The file's name is the profile's name in lower case, while the name inside keeps its capitals.
  // gearPwm is indexed by gear minus one, so "1=30" is found at [0].
  const Profile kept = readProfileFile(folder() + "/night.json");
  EXPECT_EQ(kept.gear, 2);
  EXPECT_EQ(kept.gearPwm[0], 30);
  EXPECT_EQ(kept.gearPwm[1], 45);
  EXPECT_FALSE(kept.gearPwm[2].has_value());
  EXPECT_EQ(kept.curve->pointsPerGroup, 4);

  // A curve file alone makes a profile that runs the curve.
  ASSERT_EQ(ctl({"profile", "save", "Breeze", "--curve-file", curve}).status, 0);
  EXPECT_TRUE(readProfileFile(folder() + "/breeze.json").runsCurve());

  // The name is found in any case, and the answer carries the spelling it was saved with.
  const CtlRun shown = ctl({"profile", "show", "NIGHT", "--json"});
  ASSERT_EQ(shown.status, 0) << shown.err.toStdString();
  const QJsonObject object = QJsonDocument::fromJson(shown.out.toUtf8()).object();
  EXPECT_EQ(object["name"].toString(), "Night");
  EXPECT_EQ(object["gear"].toInt(), 2);
  EXPECT_EQ(object["pwm"].toObject()["1"].toInt(), 30);
  EXPECT_TRUE(object["ok"].toBool());

  const CtlRun listed = ctl({"profile", "list"});
  ASSERT_EQ(listed.status, 0);
  // The whole text is compared, so the order counts too: Breeze comes first although Night was
  // saved before it.
  EXPECT_EQ(listed.out,
            "Breeze: runs the curve, curve\nNight: runs gear 2, PWM 1=30 2=45, curve\n");

  // "night" leads to the same file as "Night", so this save replaces that profile and says so.
  const CtlRun replaced = ctl({"profile", "save", "night", "--gear", "4", "--json"});
  ASSERT_EQ(replaced.status, 0);
  EXPECT_TRUE(QJsonDocument::fromJson(replaced.out.toUtf8()).object()["replaced"].toBool());
  EXPECT_EQ(readProfileFile(folder() + "/night.json").gear, 4);

  ASSERT_EQ(ctl({"profile", "delete", "Night"}).status, 0);
  EXPECT_FALSE(QFile::exists(folder() + "/night.json"));
  EXPECT_EQ(ctl({"profile", "show", "Night"}).status, 1);
}

TEST_F(ProfileCliTest, ABrokenFileIsShownWithItsReasonAndNeverDeleted) {
  const QByteArray broken = R"({"version": 1, "name": "Night", "gear": 9})";
  const QString path = write(QStringLiteral("night.json"), broken);
  write(QStringLiteral("fine.json"), R"({"version": 1, "name": "Fine", "gear": 1})");

  const CtlRun listed = ctl({"profile", "list", "--json"});
  ASSERT_EQ(listed.status, 0);
  const QStringList lines = listed.out.split(u'\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 2) << listed.out.toStdString();
  // Counted so that the check inside the loop cannot be passed over: with no refused entry the
  // loop alone would still succeed.
  int refused = 0;
  for (const QString& line : lines) {
    const QJsonObject entry = QJsonDocument::fromJson(line.toUtf8()).object();
    if (entry["ok"].toBool()) continue;
    ++refused;
    EXPECT_EQ(entry["error"].toString(), path + ": gear: 9 is not a whole number from 0 to 4");
  }
  EXPECT_EQ(refused, 1);

  const CtlRun shown = ctl({"profile", "show", "night"});
  EXPECT_EQ(shown.status, 2);
  EXPECT_TRUE(shown.err.contains("gear: 9 is not a whole number")) << shown.err.toStdString();
  // Saving over the broken file under another case must fail as well. Together with the refused
  // delete, the byte comparison below shows that neither command touched the file.
  EXPECT_EQ(ctl({"profile", "save", "NIGHT", "--gear", "1"}).status, 1);
  EXPECT_EQ(ctl({"profile", "delete", "night"}).status, 2);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), broken);
}

TEST_F(ProfileCliTest, RefusedOptionsSaveNothing) {
  // Each message has to appear somewhere in standard error. The last two rows differ: a blank name
  // is given but refused, while in the last one "--gear" must not be taken for the name.
  const struct {
    QStringList args;
    const char* message;
  } cases[] = {
      {{"profile", "save", "A"}, "profile save needs --gear N, or --curve-file to run a curve"},
      {{"profile", "save", "A", "--gear", "0"},
       "a profile of gear 0 runs the curve: give --curve-file"},
      {{"profile", "save", "A", "--gear", "5"},
       "the gear must be a whole number, 0 to 4, not \"5\""},
      {{"profile", "save", "A", "--gear", "1", "--pwm", "3"},
       "--pwm takes GEAR=PWM, such as 3=60, not \"3\""},
      {{"profile", "save", "A", "--gear", "1", "--pwm", "3=101"},
       "the PWM must be a whole number, 20 to 100 %, not \"101\""},
      {{"profile", "save", " ", "--gear", "1"}, "a profile needs a name"},
      {{"profile", "save", "--gear", "1"}, "profile save takes the profile's name"},
  };
  for (const auto& c : cases) {
    const CtlRun run = ctl(c.args);
    EXPECT_EQ(run.status, 2) << c.args.join(' ').toStdString();
    EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.message)))
        << c.args.join(' ').toStdString() << ": " << run.err.toStdString();
  }
  // The folder may be missing or empty; either way no row has left a file.
  EXPECT_FALSE(QDir(folder()).exists() && !QDir(folder()).isEmpty());
}

// The rules file is read by aeroluxctl itself: each rule in its order, one whose profile cannot be
// applied marked as the console would skip it, and a file that cannot be used refused with why.
TEST_F(ProfileCliTest, RuleListShowsTheRulesFileAndWhichRulesCannotRun) {
  const QString rules = home_.filePath(QStringLiteral("aerolux/rules.json"));
  EXPECT_EQ(ctl({"rule", "list"}).out, QStringLiteral("no rules in %1\n").arg(rules));
  EXPECT_TRUE(ctl({"rule", "list", "--json"}).out.isEmpty());

  // The three rules below need three different states: Night is saved and usable, Eco exists but
  // has gear 9, and Away has no file at all.
  ASSERT_EQ(ctl({"profile", "save", "Night", "--gear", "1"}).status, 0);
  write(QStringLiteral("eco.json"), R"({"version": 1, "name": "Eco", "gear": 9})");
  write(QStringLiteral("../rules.json"), R"({"version": 1, "rules": [
    {"profile": "night", "when": "time", "days": ["mon", "fri"], "start": "22:00", "end": "07:00"},
    {"profile": "Eco", "when": "fan_battery_below", "volts": 3.5},
    {"profile": "Away", "when": "fan_supply", "source": "battery"}]})");
  const CtlRun listed = ctl({"rule", "list"});
  ASSERT_EQ(listed.status, 0) << listed.err.toStdString();
  const QStringList lines = listed.out.split(u'\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 3) << listed.out.toStdString();
  // The rule's own spelling, "night", is shown, though the profile it finds is called "Night".
  EXPECT_EQ(lines[0], QStringLiteral("1. night: Mon, Fri 22:00 to 07:00"));
  EXPECT_TRUE(lines[1].startsWith(QStringLiteral("2. Eco: fan battery below 3.50 V (broken: ")))
      << lines[1].toStdString();
  EXPECT_TRUE(lines[1].contains(QStringLiteral("gear"))) << "why the profile is broken";
  EXPECT_EQ(
      lines[2],
      QStringLiteral("3. Away: fan on battery (broken: no profile \"Away\" in %1)").arg(folder()));

  const CtlRun json = ctl({"rule", "list", "--json"});
  ASSERT_EQ(json.status, 0);
  const QStringList objects = json.out.split(u'\n', Qt::SkipEmptyParts);
  ASSERT_EQ(objects.size(), 3);
  const QJsonObject first = QJsonDocument::fromJson(objects[0].toUtf8()).object();
  EXPECT_EQ(first["when"].toString(), "time");
  EXPECT_EQ(first["start"].toString(), "22:00");
  EXPECT_TRUE(first["ok"].toBool());
  EXPECT_FALSE(first.contains("error"));
  const QJsonObject third = QJsonDocument::fromJson(objects[2].toUtf8()).object();
  // The default of true makes a missing "ok" fail here instead of passing for false.
  EXPECT_FALSE(third["ok"].toBool(true));
  EXPECT_TRUE(third["error"].toString().contains("Away"));

  // Night still exists, so the voltage is the one thing to refuse. The error counts rules from 0,
  // unlike the listing, which counts from 1.
  write(QStringLiteral("../rules.json"), R"({"version": 1, "rules": [{"profile": "Night",
    "when": "fan_battery_below", "volts": 5}]})");
  const CtlRun refused = ctl({"rule", "list"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_TRUE(refused.out.isEmpty());
  EXPECT_TRUE(refused.err.contains("rules[0].volts")) << refused.err.toStdString();
}

}  // namespace
}  // namespace aerolux::test
