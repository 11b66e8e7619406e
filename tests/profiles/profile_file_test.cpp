/*
 * Checks the text form of a profile and the rules for its name. profileFileText and
 * parseProfileFile have to undo each other, so most cases write a profile, read it back and
 * compare the two. The refusal cases fix the exact wording of the errors, which begin with the
 * file name given as second argument; the tests open no file, so that name is a mere label. The
 * last tests check how a profile name becomes a file name and which names are turned down.
 */
#include "profile_file.h"

#include <gtest/gtest.h>

#include <QJsonObject>

#include "profile_name.h"

namespace aerolux {
namespace {

// A bare JSON member with no outer braces and no comma at either end, ready to be spliced into the
// fields given to file().
const QByteArray kCurve =
    R"("curve": {"points": [40, 55, 70, 60, 45, 35, 50, 65, 50, 40], "cycle_seconds": 60, )"
    R"("points_per_group": 4})";

// fields must hold at least one member and bring its own inner commas. With none, the comma after
// the version would stand right before the closing brace and the text would no longer be JSON.
QByteArray file(const QByteArray& fields) { return "{\"version\": 1, " + fields + "}"; }

// gearPwm counts from 0, so index 0 is gear 1. The points include both ends of the accepted range,
// 20 and 100, and 41.666666666666664, which reads back equal only if it is written with full
// double precision.
Profile nightProfile() {
  Profile profile;
  profile.name = QStringLiteral("Night");
  profile.gear = 2;
  profile.gearPwm[0] = 30;
  profile.gearPwm[1] = 41;
  CurveFile curve;
  curve.points = {20, 41.666666666666664, 100, 60, 45.5, 35, 50, 65, 50, 99.99};
  curve.cycleSeconds = 600;
  curve.pointsPerGroup = 20;
  profile.curve = curve;
  return profile;
}

TEST(ProfileFileTest, WrittenProfilesReadBackAsTheSame) {
  Profile night = nightProfile();
  EXPECT_EQ(parseProfileFile(profileFileText(night), "night.json"), night);

  Profile curveOnly;
  curveOnly.name = QStringLiteral("Breeze");
  // Gear 0 is accepted only together with a curve, so this profile could not be read back without
  // one.
  curveOnly.gear = FanLimits::kNoGear;
  curveOnly.curve = night.curve;
  EXPECT_EQ(parseProfileFile(profileFileText(curveOnly), "x"), curveOnly);

  Profile bare;
  bare.name = QStringLiteral("Full");
  bare.gear = 4;
  // Parts that are not set must leave no key behind. The search covers the whole text, so the
  // profile's name must not contain either word.
  const QByteArray text = profileFileText(bare);
  EXPECT_FALSE(text.contains("pwm")) << text.constData();
  EXPECT_FALSE(text.contains("curve")) << text.constData();
  EXPECT_EQ(parseProfileFile(text, "x"), bare);
}

TEST(ProfileFileTest, FieldsThisVersionDoesNotKnowAreKept) {
  const QByteArray text = file(R"("name": "Desk", "gear": 0, "note": "by the window", )" + kCurve +
                               R"(, "zeta": [1, 2])");
  Profile profile = parseProfileFile(text, "desk.json");
  // QJsonObject gives its keys in sorted order, which the expected list has to follow.
  EXPECT_EQ(profile.otherFields.keys(), (QStringList{"note", "zeta"}));
  const QByteArray written = profileFileText(profile);
  EXPECT_EQ(parseProfileFile(written, "desk.json"), profile);
  EXPECT_EQ(profileFileText(parseProfileFile(written, "x")), written);  // stable

  // An unknown field may not take a known one's place.
  profile.otherFields.insert(QStringLiteral("gear"), 3);
  // profile.gear is still 0, so the written text has to carry that and not the 3 put into
  // otherFields.
  EXPECT_EQ(parseProfileFile(profileFileText(profile), "x").gear, FanLimits::kNoGear);
}

TEST(ProfileFileTest, RefusedFilesNameTheFileTheFieldAndTheValue) {
  // Messages are compared whole, so a change of wording has to be made here too. The cut-off
  // object is 15 bytes long, so its error at byte 15 points just past the end. A gear key must be
  // spelled exactly "1" to "4": "01" is refused although it reads as the number 1.
  const struct {
    QByteArray text;
    const char* message;
  } cases[] = {
      {"[1]", "p.json: not a profile (expected a JSON object)"},
      {"{\"version\": 1, ", "p.json: not valid JSON at byte 15 (unterminated object)"},
      {R"({"name": "A", "gear": 1})", "p.json: version: missing"},
      {R"({"version": 2, "name": "A", "gear": 1})",
       "p.json: version: 2 is not a version this program reads: it must be the number 1"},
      {file(R"("gear": 1)"), "p.json: name: missing"},
      {file(R"("name": 7, "gear": 1)"), "p.json: name: 7 is not a text"},
      {file(R"("name": "  ", "gear": 1)"), "p.json: name: a profile needs a name"},
      {file(R"("name": "a\nb", "gear": 1)"),
       "p.json: name: a profile name cannot hold control characters"},
      {file(R"("name": "A")"), "p.json: gear: missing"},
      {file(R"("name": "A", "gear": 5)"), "p.json: gear: 5 is not a whole number from 0 to 4"},
      {file(R"("name": "A", "gear": 1.5)"), "p.json: gear: 1.5 is not a whole number from 0 to 4"},
      {file(R"("name": "A", "gear": 0)"),
       "p.json: curve: missing (a profile of gear 0 runs the curve)"},
      {file(R"("name": "A", "gear": 1, "pwm": [40])"),
       R"(p.json: pwm: a list is not an object of gears ("1" to "4"))"},
      {file(R"("name": "A", "gear": 1, "pwm": {"5": 40})"), "p.json: pwm.5: not a gear (1 to 4)"},
      {file(R"("name": "A", "gear": 1, "pwm": {"01": 40})"), "p.json: pwm.01: not a gear (1 to 4)"},
      {file(R"("name": "A", "gear": 1, "pwm": {"2": 19})"),
       "p.json: pwm.2: 19 is not a whole number from 20 to 100"},
      {file(R"("name": "A", "gear": 1, "curve": 3)"),
       "p.json: curve: 3 is not a curve (an object of points, cycle_seconds and "
       "points_per_group)"},
      {file(R"("name": "A", "gear": 1, "curve": {"points": [40, 55, 70, 60, 45, 35, 50, 65, )"
            R"(50, 120], "cycle_seconds": 60, "points_per_group": 4})"),
       "p.json: curve.points[9]: 120 is not a number from 20 to 100"},
      {file(R"("name": "A", "gear": 1, "curve": {"points": [40, 55, 70, 60, 45, 35, 50, 65, )"
            R"(50, 40], "points_per_group": 4})"),
       "p.json: curve.cycle_seconds: missing"},
  };
  for (const auto& c : cases) {
    try {
      parseProfileFile(c.text, "p.json");
      // Not fatal, so one text accepted by mistake does not hide the results of the cases after
      // it.
      ADD_FAILURE() << "accepted: " << c.text.constData();
    } catch (const ProfileFileError& error) {
      EXPECT_EQ(error.message().toStdString(), c.message) << c.text.constData();
    }
  }
}

TEST(ProfileFileTest, ACurveFileIsTakenInAsAProfileThatRunsIt) {
  // Taken by value, because the profile it comes from is a temporary that ends with this
  // statement.
  CurveFile curve = *nightProfile().curve;
  curve.otherFields.insert(QStringLiteral("comment"), QStringLiteral("from a file"));
  const Profile profile = profileFromCurve(curve, QStringLiteral("  Rig  "));
  EXPECT_EQ(profile.name, QStringLiteral("Rig"));
  EXPECT_TRUE(profile.runsCurve());
  EXPECT_EQ(profile.curve->points, curve.points);
  EXPECT_EQ(parseProfileFile(profileFileText(profile), "x"), profile);
}

TEST(ProfileNameTest, FileNamesStayInTheFolderAndNamesOfOneProfileShareOne) {
  // Names are folded to lower case and composed, then characters a path cannot carry become % and
  // their hex code: "/" turns into %2F. A device name has its first letter escaped, so "CON" gives
  // %63on, while "console" is left alone. The percent sign is escaped as well, or "100%" and an
  // escaped name could meet.
  const struct {
    QString name;
    QString file;
  } cases[] = {
      {"Night", "night.json"},
      {"NIGHT", "night.json"},
      {"  night ", "night.json"},
      {"Quiet mode", "quiet mode.json"},
      {"../../etc/passwd", "%2E%2E%2F%2E%2E%2Fetc%2Fpasswd.json"},
      {"a\\b", "a%5Cb.json"},
      {"..", "%2E%2E.json"},
      {"CON", "%63on.json"},
      {"lpt1", "%6Cpt1.json"},
      {"com\u00b9", "%63om\u00b9.json"},
      {"console", "console.json"},
      {"100%", "100%25.json"},
      {"%25", "%2525.json"},
      {"a:b*c?", "a%3Ab%2Ac%3F.json"},
      {"STRA\u00dfE", "stra\u00dfe.json"},  // simple case folding, as Windows compares
      {"Caf\u00e9", "caf\u00e9.json"},
      {"Cafe\u0301", "caf\u00e9.json"},  // the same letter, decomposed
  };
  for (const auto& c : cases) {
    EXPECT_EQ(profileFileName(c.name), c.file) << c.name.toStdString();
  }
  EXPECT_TRUE(sameProfileName("Night", "nIGHT"));
  EXPECT_FALSE(sameProfileName("Night", "Night 2"));
  // "a/b" becomes a%2Fb, while the literal "a%2Fb" becomes a%252Fb, so the two profiles do not
  // share a file.
  EXPECT_NE(profileFileName("a/b"), profileFileName("a%2Fb"));
}

TEST(ProfileNameTest, NamesThatCannotNameAProfile) {
  EXPECT_EQ(profileNameProblem(""), "a profile needs a name");
  // A tab is a control character too, but a name of nothing but blanks is reported as missing.
  EXPECT_EQ(profileNameProblem(" \t"), "a profile needs a name");
  EXPECT_EQ(profileNameProblem("a\tb"), "a profile name cannot hold control characters");
  EXPECT_EQ(profileNameProblem(QString(65, u'x')), "a profile name has at most 64 characters");
  // The limit is inclusive: 64 characters pass and 65 do not.
  EXPECT_EQ(profileNameProblem(QString(64, u'x')), "");
  // Half of a surrogate pair, which is no character on its own.
  EXPECT_EQ(profileNameProblem(QString(QChar(0xD800))), "a profile name must be valid text");
  // Exactly 64 characters, so the length rule is met and the refusal comes from the file name
  // alone.
  EXPECT_EQ(profileNameProblem(QString(64, QChar(0x20AC))),
            "a profile name of so many special characters cannot name a file");
}

}  // namespace
}  // namespace aerolux
