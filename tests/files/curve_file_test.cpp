/*
 * Checks that curve files survive the trip between a CurveFile and its JSON text, and that bad
 * ones are refused with a useful message. parseCurveFile and curveFileText work on text in memory,
 * readCurveFile and writeCurveFile on a path, and the tests expect both pairs to agree. Reader and
 * writer hold to the same limits: ten points from 20 to 100, a cycle of 1 to 3600 whole seconds
 * and 1 to 20 points per group. A breach raises CurveFileError, whose message begins with the
 * file's name.
 */
#include "curve_file.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>

namespace aerolux {
namespace {

// A valid curve that sits on the limits: its points include both 20 and 100, and the cycle and
// group size are the largest allowed. The long fraction makes a comparison after reading back fail
// if the writer rounds.
CurveFile sampleCurve() {
  CurveFile curve;
  // Not on the chart's steps of 5: files may hold any number in range.
  curve.points = {20, 41.666666666666664, 100, 60, 45.5, 35, 50, 65, 50, 99.99};
  curve.cycleSeconds = 3600;
  curve.pointsPerGroup = 20;
  return curve;
}

TEST(CurveFileTest, WrittenFileReadsBackAsTheSameCurve) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("rig.json"));
  writeCurveFile(path, sampleCurve());
  EXPECT_EQ(readCurveFile(path), sampleCurve());

  // The same trip at the lower limits, this time in memory only.
  CurveFile least = sampleCurve();
  least.cycleSeconds = 1;
  least.pointsPerGroup = 1;
  EXPECT_EQ(parseCurveFile(curveFileText(least), QStringLiteral("x")), least);
}

TEST(CurveFileTest, TheDocumentedExampleReads) {
  const QByteArray text = R"({
    "version": 1,
    "points": [40, 55, 70, 60, 45, 35, 50, 65, 50, 40],
    "cycle_seconds": 60,
    "points_per_group": 4,
    "comment": "fields this version does not know are ignored"
  })";
  const CurveFile curve = parseCurveFile(text, QStringLiteral("example.json"));
  EXPECT_EQ(curve.points, (QList<double>{40, 55, 70, 60, 45, 35, 50, 65, 50, 40}));
  EXPECT_EQ(curve.cycleSeconds, 60);
  EXPECT_EQ(curve.pointsPerGroup, 4);
}

TEST(CurveFileTest, FieldsThisVersionDoesNotKnowAreWrittenBackAfterTheKnownOnes) {
  // The known fields are deliberately out of order and mixed with others, one of which has an
  // empty name, so the order checked below must come from the writer.
  const QByteArray text = R"({
    "zeta": {"rig": [1, 2.5, "three"], "on": true},
    "version": 1,
    "comment": "quiet at night",
    "points": [40, 55, 70, 60, 45, 35, 50, 65, 50, 40],
    "cycle_seconds": 60,
    "": null,
    "points_per_group": 4
  })";
  const CurveFile curve = parseCurveFile(text, QStringLiteral("notes.json"));
  // QJsonObject keeps its keys sorted, so the order in the file is not preserved and the empty
  // name comes first.
  EXPECT_EQ(curve.otherFields.keys(), (QStringList{"", "comment", "zeta"}));

  const QByteArray written = curveFileText(curve);
  EXPECT_EQ(parseCurveFile(written, QStringLiteral("notes.json")), curve);
  // The known fields first, the others after them by name, one line each.
  const QList<QByteArray> lines = written.split('\n');
  // Ten pieces: the opening brace, four known fields, three others, the closing brace, and the
  // empty piece that split leaves after the final line feed.
  ASSERT_EQ(lines.size(), 10) << written.constData();
  EXPECT_EQ(lines[4], "  \"points_per_group\": 4,");
  EXPECT_EQ(lines[5], "  \"\": null,");
  EXPECT_EQ(lines[6], "  \"comment\": \"quiet at night\",");
  // The last field takes no comma. Inside the nested object the keys are sorted too, so "on" now
  // precedes "rig".
  EXPECT_EQ(lines[7], R"(  "zeta": {"on":true,"rig":[1,2.5,"three"]})");
  EXPECT_EQ(curveFileText(parseCurveFile(written, QStringLiteral("x"))), written);  // stable
}

TEST(CurveFileTest, AnOtherFieldNeitherOverridesAKnownOneNorBreaksTheWrite) {
  CurveFile curve = sampleCurve();
  // These two names belong to known fields. Written as they stand, they would put a second cycle
  // of 5 beside the real 3600, and a version 2 that the reader refuses.
  curve.otherFields.insert(QLatin1String(kCurveCycleField), 5);
  curve.otherFields.insert(QLatin1String(kCurveVersionField), 2);
  // A lone high surrogate is not valid text in UTF-16, but it must still come back unchanged.
  curve.otherFields.insert(QStringLiteral("half a pair"), QString(QChar(0xD800)));
  curve.otherFields.insert(QStringLiteral("not a number"),
                           std::numeric_limits<double>::quiet_NaN());
  // 70 * 1024 is 71680 characters, more than the 65536 bytes the reader accepts for a whole file.
  curve.otherFields.insert(QStringLiteral("huge"), QString(70 * 1024, u'x'));
  curve.otherFields.insert(QStringLiteral("note"), QStringLiteral("kept"));
  const QByteArray text = curveFileText(curve);
  EXPECT_EQ(text.count("\"cycle_seconds\""), 1) << text.constData();
  EXPECT_EQ(text.count("\"version\""), 1);

  const CurveFile back = parseCurveFile(text, QStringLiteral("x"));
  EXPECT_EQ(back.points, curve.points);
  EXPECT_EQ(back.cycleSeconds, curve.cycleSeconds);
  EXPECT_EQ(back.pointsPerGroup, curve.pointsPerGroup);
  // What JSON cannot hold, or what would make a file too large to read, stays out; the rest is
  // kept, odd as it may be.
  EXPECT_EQ(back.otherFields,
            (QJsonObject{{"half a pair", QString(QChar(0xD800))}, {"note", "kept"}}))
      << text.left(400).constData();

  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("odd.json"));
  // The same curve through the disk: the write must succeed despite the odd fields and give what
  // the text in memory gave.
  writeCurveFile(path, curve);
  EXPECT_EQ(readCurveFile(path), back);
}

struct BadFile {
  const char* what;
  QByteArray text;
  const char* field;  // empty: the fault is the whole file
  // A piece of text the message must contain, mostly the offending value as the file had it.
  const char* mentions;
};

// Builds a curve file's text from raw JSON values, so a case can pass a value of the wrong type. A
// null argument leaves its field out: with {} for the cycle, the text goes from "points" straight
// to "points_per_group".
QByteArray withFields(const QByteArray& version, const QByteArray& points, const QByteArray& cycle,
                      const QByteArray& group) {
  QByteArray text = "{";
  if (!version.isNull()) text += "\"version\": " + version + ",";
  if (!points.isNull()) text += "\"points\": " + points + ",";
  if (!cycle.isNull()) text += "\"cycle_seconds\": " + cycle + ",";
  if (!group.isNull()) text += "\"points_per_group\": " + group + ",";
  // Every field above ends with a comma, and this drops the last one. At least one field must
  // therefore be given, or the opening brace would go instead.
  text.chop(1);
  return text + "}";
}

// Ten valid points, so that a case using them can fail only for the fault it is about.
const QByteArray kPoints = "[40, 55, 70, 60, 45, 35, 50, 65, 50, 40]";

TEST(CurveFileTest, RefusesUnknownVersionsAndBadValuesNamingFileFieldAndValue) {
  const BadFile cases[] = {
      // The text of a version is not the version: both say what the version must be.
      {"newer version", withFields("2", kPoints, "60", "1"), "version",
       "version: 2 is not a version this program reads: it must be the number 1"},
      {"version as text", withFields("\"1\"", kPoints, "60", "1"), "version",
       "version: \"1\" is not a version this program reads: it must be the number 1"},
      {"no version", withFields({}, kPoints, "60", "1"), "version", "missing"},
      {"nine points", withFields("1", "[40, 55, 70, 60, 45, 35, 50, 65, 50]", "60", "1"), "points",
       "9 points"},
      {"point above range", withFields("1", "[40, 55, 70, 120, 45, 35, 50, 65, 50, 40]", "60", "1"),
       "points[3]", "120"},
      {"point below range",
       withFields("1", "[19.99, 55, 70, 60, 45, 35, 50, 65, 50, 40]", "60", "1"), "points[0]",
       "19.99"},
      {"point as text", withFields("1", "[40, 55, \"70\", 60, 45, 35, 50, 65, 50, 40]", "60", "1"),
       "points[2]", "\"70\""},
      {"points not a list", withFields("1", "40", "60", "1"), "points", "40"},
      {"cycle zero", withFields("1", kPoints, "0", "1"), "cycle_seconds", "0"},
      {"cycle too long", withFields("1", kPoints, "3601", "1"), "cycle_seconds", "3601"},
      {"cycle not whole", withFields("1", kPoints, "60.5", "1"), "cycle_seconds", "60.5"},
      {"no cycle", withFields("1", kPoints, {}, "1"), "cycle_seconds", "missing"},
      {"group too large", withFields("1", kPoints, "60", "21"), "points_per_group", "21"},
      {"group zero", withFields("1", kPoints, "60", "0"), "points_per_group", "0"},
      {"not JSON", "{\"version\": 1,", "", "JSON"},
      {"a list, not an object", "[1, 2]", "", "object"},
  };
  for (const BadFile& bad : cases) {
    SCOPED_TRACE(bad.what);
    try {
      parseCurveFile(bad.text, QStringLiteral("rig.json"));
      // Reached only if the parser took the bad text. ADD_FAILURE does not return, so the
      // remaining cases still run.
      ADD_FAILURE() << "accepted";
    } catch (const CurveFileError& e) {
      // The field is compared exactly, with list positions counted from zero: the 120 in fourth
      // place is "points[3]".
      EXPECT_EQ(e.field(), QLatin1String(bad.field));
      EXPECT_TRUE(e.message().startsWith(QStringLiteral("rig.json: "))) << e.what();
      if (*bad.field) {
        EXPECT_TRUE(e.message().contains(QLatin1String(bad.field))) << e.what();
      }
      EXPECT_TRUE(e.message().contains(QLatin1String(bad.mentions))) << e.what();
    }
  }
}

TEST(CurveFileTest, UnreadableOrHugeFilesAreRefusedByName) {
  QTemporaryDir dir;
  const QString missing = dir.filePath(QStringLiteral("missing.json"));
  // EXPECT_THROW swallows the exception, so the inner try looks at the message first and throws it
  // on.
  EXPECT_THROW(
      {
        try {
          readCurveFile(missing);
        } catch (const CurveFileError& e) {
          EXPECT_TRUE(e.message().startsWith(missing)) << e.what();
          throw;
        }
      },
      CurveFileError);

  const QString huge = dir.filePath(QStringLiteral("huge.json"));
  QFile file(huge);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // 1 << 20 is 1048576 bytes, sixteen times the limit. Being only spaces, the file is no valid
  // JSON either, so the message below also shows that the size is what gets reported.
  file.write(QByteArray(1 << 20, ' '));
  // QFile buffers its writes: closing puts all the bytes on disk before the reader looks at the
  // size.
  file.close();
  try {
    readCurveFile(huge);
    ADD_FAILURE() << "accepted";
  } catch (const CurveFileError& e) {
    EXPECT_EQ(e.message(), huge + QStringLiteral(": 1048576 bytes is too large for a curve file "
                                                 "(at most 65536)"));
  }
}

TEST(CurveFileTest, TheWriterRefusesWhatTheReaderWouldRefuse) {
  CurveFile curve = sampleCurve();
  curve.points[4] = 100.5;
  EXPECT_THROW(curveFileText(curve), CurveFileError);
  curve = sampleCurve();
  curve.points.removeLast();
  EXPECT_THROW(curveFileText(curve), CurveFileError);
  curve = sampleCurve();
  // NaN compares false with both limits, so a check for "below 20 or above 100" alone would let it
  // through.
  curve.points[1] = std::numeric_limits<double>::quiet_NaN();
  EXPECT_THROW(curveFileText(curve), CurveFileError);

  // A failed write leaves the old file as it was.
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("keep.json"));
  writeCurveFile(path, sampleCurve());
  // The curve still holds the NaN from above, so this write must fail while a good file already
  // stands at the path.
  EXPECT_THROW(writeCurveFile(path, curve), CurveFileError);
  EXPECT_EQ(readCurveFile(path), sampleCurve());
}

}  // namespace
}  // namespace aerolux
