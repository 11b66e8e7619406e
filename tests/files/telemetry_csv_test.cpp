#include "telemetry_csv.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimeZone>
#include <array>
#include <random>
#include <vector>

#include "number_rule_cases.h"
#include "test_platform.h"

namespace aerolux {
namespace {

using test::FileSizeLimit;

// A fixed moment, so that expected rows can be written out in full. Its 45 milliseconds must
// appear as .045, and the 3600 seconds as +01:00.
const QDateTime kAt(QDate(2026, 12, 15), QTime(6, 1, 2, 45), QTimeZone(3600));

TelemetrySample sampleOf(const QByteArray& text) {
  std::vector<uint8_t> frame(kReportFrameSize, 0);
  std::copy_n(text.begin(), std::min<qsizetype>(text.size(), kReportFrameSize), frame.begin());
  return *parseTelemetryFrame(frame);
}

QByteArray readAll(const QString& path) {
  QFile file(path);
  // A file that cannot be opened reads as empty, which then fails the comparison with the expected
  // content.
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

TEST(TelemetryCsvTest, TimestampsCarryMillisecondsAndTheOffset) {
  EXPECT_EQ(isoTimestamp(kAt), QStringLiteral("2026-12-15T06:01:02.045+01:00"));
  EXPECT_EQ(isoTimestamp(QDateTime(QDate(2026, 1, 2), QTime(23, 0), QTimeZone::utc())),
            QStringLiteral("2026-01-02T23:00:00.000+00:00"));
  // The minus applies to the whole offset: -12600 seconds is three and a half hours behind UTC,
  // written -03:30.
  EXPECT_EQ(isoTimestamp(
                QDateTime(QDate(2026, 1, 2), QTime(8, 30, 0, 999), QTimeZone(-(3 * 3600 + 1800)))),
            QStringLiteral("2026-01-02T08:30:00.999-03:30"));
}

TEST(TelemetryCsvTest, RowsHoldTheFansTextsWithoutPaddingZeros) {
  EXPECT_EQ(telemetryCsvHeader(), QByteArray("timestamp,gear,pwm,vbus,vbat,ibat,raw\r\n"));
  // No comma after the last field: the zero bytes that pad the frame belong to ibat, and are
  // dropped as the window's chips drop them.
  EXPECT_EQ(telemetryCsvRow(kAt, sampleOf("SN=VT2A01,GEAR=2,PWM=50,VBUS=5.01,VBAT=3.74,IBAT=0.62")),
            QByteArray("2026-12-15T06:01:02.045+01:00,2,50,5.01,3.74,0.62,\r\n"));
  // Byte 0xB0 is the character U+00B0 in the frame, and so two bytes in UTF-8. Control
  // characters are escaped, so a row stays one line; a backslash is escaped so that they read
  // back.
  EXPECT_EQ(telemetryCsvRow(kAt, sampleOf("S=1,G=\"2\",P=5\n0,V=a\xB0\t\\,W= x\r\x1f ,I=\x7f")),
            QByteArray("2026-12-15T06:01:02.045+01:00,\"\"\"2\"\"\",5\\n0,a\xC2\xB0\\t\\\\, "
                       "x\\r\\x1f ,\x7f,\r\n"));
  // The frame's own text, for a frame whose values are not numbers, in the last column.
  const QByteArray odd("S=1,G=2,P=5,V=a,B=1,I=2,\xB0");
  std::vector<uint8_t> frame(kReportFrameSize, 0);
  std::copy(odd.begin(), odd.end(), frame.begin());
  EXPECT_EQ(telemetryFrameText(frame), QString::fromLatin1(odd));
  EXPECT_EQ(
      telemetryCsvRow(kAt, sampleOf(odd), telemetryFrameText(frame)),
      QByteArray(
          "2026-12-15T06:01:02.045+01:00,2,5,a,1,2,\"S=1,G=2,P=5,V=a,B=1,I=2,\xC2\xB0\"\r\n"));
}

class CsvNumberRuleTest : public ::testing::TestWithParam<test::NumberRuleCase> {};

// `raw` is empty exactly where every value is a number by the one rule.
TEST_P(CsvNumberRuleTest, RawHoldsTheFrameWhereAValueIsNotANumber) {
  const auto& c = GetParam();
  const QByteArray text = "S=1,G=1,P=" + c.text.toLatin1() + ",V=5.0,B=3.9,I=0.4,";
  std::array<uint8_t, kReportFrameSize> frame{};
  std::copy_n(text.begin(), text.size(), frame.begin());
  const TelemetryFrame parsed = TelemetryFrame::parse(frame, kAt);
  const auto& sample = parsed.sample;
  ASSERT_TRUE(sample);
  ASSERT_EQ(sample->pwm, c.text);
  const QString raw = parsed.rawText();
  EXPECT_EQ(raw.isEmpty(), c.number.has_value());
  if (!c.number) {
    EXPECT_EQ(raw, telemetryFrameText(frame));
  }
  const QByteArray row = telemetryCsvRow(kAt, *sample, raw);
  EXPECT_EQ(row.endsWith(",\r\n"), c.number.has_value()) << row.constData();
}

INSTANTIATE_TEST_SUITE_P(Texts, CsvNumberRuleTest, ::testing::ValuesIn(test::numberRuleCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Every row reads back with a standard CSV reader to the values the window shows, whatever the
// frame holds.
TEST(TelemetryCsvTest, EveryRowReadsBackWithAStandardReader) {
  // The standard reader is the build machine's Python, which a Windows program cannot start.
  if (!test::kPosix) GTEST_SKIP() << test::kPosixOnly << " (python3)";
  const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
  ASSERT_FALSE(python.isEmpty()) << "python3 (scripts/packages.txt) reads the rows back";

  std::mt19937 random(22);
  // Bytes that matter to CSV and to the frame are drawn far more often than the rest.
  const uint8_t special[] = {',', '"', '\r', '\n', '\t', '\\', 0x01, 0x1F,
                             '=', 0,   0x80, 0xA0, 0xFF, ' ',  ';'};
  std::vector<TelemetrySample> samples;
  std::vector<QString> raws;
  while (samples.size() < 2000) {
    std::vector<uint8_t> frame(kReportFrameSize);
    for (uint8_t& byte : frame) {
      const unsigned pick = random() % 4;
      byte = pick == 0 ? uint8_t(random() % 256) : special[random() % sizeof special];
      if (pick == 3) byte = uint8_t('0' + random() % 10);
    }
    if (auto sample = parseTelemetryFrame(frame)) {
      samples.push_back(*sample);
      raws.push_back(telemetryFrameText(frame));
    }
  }
  samples.push_back(sampleOf("SN=VT2A01,GEAR=2,PWM=50,VBUS=5.01,VBAT=3.74,IBAT=0.62,"));
  raws.push_back({});

  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("rec.csv"));
  TelemetryCsvWriter writer;
  ASSERT_TRUE(writer.open(path)) << writer.errorString().toStdString();
  for (size_t i = 0; i < samples.size(); ++i) ASSERT_TRUE(writer.append(kAt, samples[i], raws[i]));
  ASSERT_TRUE(writer.close());
  EXPECT_EQ(writer.rowsWritten(), qint64(samples.size()));

  QProcess reader;
  reader.start(python, {QStringLiteral(AEROLUX_CSV_READBACK), path});
  ASSERT_TRUE(reader.waitForFinished(60000));
  ASSERT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
  const QJsonArray records = QJsonDocument::fromJson(reader.readAllStandardOutput()).array();
  // One line per record for line tools: no control character but the CRLF that ends a record.
  const QList<QByteArray> lines = readAll(path).split('\n');
  ASSERT_EQ(lines.size(), qsizetype(samples.size()) + 2) << "the last line feed ends the file";
  for (const QByteArray& line : lines.mid(0, lines.size() - 1)) {
    ASSERT_TRUE(line.endsWith('\r')) << line.toStdString();
    for (const char c : line.chopped(1)) ASSERT_GE(uint8_t(c), 0x20) << line.toStdString();
  }
  ASSERT_EQ(records.size(), qsizetype(samples.size()) + 1);
  EXPECT_EQ(records[0].toArray(),
            QJsonArray({"timestamp", "gear", "pwm", "vbus", "vbat", "ibat", "raw"}));
  for (size_t i = 0; i < samples.size(); ++i) {
    const TelemetrySample& s = samples[i];
    const QJsonArray expected = {isoTimestamp(kAt),
                                 telemetryValueText(s.gear),
                                 telemetryValueText(s.pwm),
                                 telemetryValueText(s.vbus),
                                 telemetryValueText(s.vbat),
                                 telemetryValueText(s.ibat),
                                 raws[i]};
    ASSERT_EQ(records[qsizetype(i) + 1].toArray(), expected) << "row " << i;
  }
}

// A write that fails keeps the row; it reaches the file, in order, once writing works again.
TEST(TelemetryCsvTest, RowsAFullDiskRefusesAreKeptAndWrittenLater) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("rec.csv"));
  const TelemetrySample sample = sampleOf("S=1,G=1,P=30,V=5.00,B=3.90,I=0.38,");
  const QByteArray row = telemetryCsvRow(kAt, sample);

  if (!FileSizeLimit::kAvailable) GTEST_SKIP() << FileSizeLimit::kMissing;

  TelemetryCsvWriter writer;
  ASSERT_TRUE(writer.open(path));
  FileSizeLimit limit(telemetryCsvHeader().size() + 2 * row.size());
  ASSERT_TRUE(limit.ok());
  EXPECT_TRUE(writer.append(kAt, sample));
  EXPECT_TRUE(writer.append(kAt, sample));
  const bool third = writer.append(kAt, sample);
  const bool fourth = writer.append(kAt, sample);
  const bool flushedWhileFull = writer.flush();
  limit.lift();

  EXPECT_FALSE(third);
  EXPECT_FALSE(fourth);
  EXPECT_FALSE(flushedWhileFull);
  EXPECT_FALSE(writer.errorString().isEmpty());
  EXPECT_EQ(writer.rowsWritten(), 2);
  EXPECT_EQ(writer.rowsPending(), 2);

  EXPECT_TRUE(writer.flush()) << writer.errorString().toStdString();
  EXPECT_TRUE(writer.append(kAt, sample));
  EXPECT_TRUE(writer.close());
  EXPECT_EQ(writer.rowsWritten(), 5);
  EXPECT_EQ(readAll(path), telemetryCsvHeader() + row.repeated(5));
}

// A recording that ends while the disk is full leaves whole rows only, even when the last write
// got part of its row into the file.
TEST(TelemetryCsvTest, AFailedCloseCutsAPartlyWrittenRow) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("rec.csv"));
  const TelemetrySample sample = sampleOf("S=1,G=1,P=30,V=5.00,B=3.90,I=0.38,");
  const QByteArray row = telemetryCsvRow(kAt, sample);

  if (!FileSizeLimit::kAvailable) GTEST_SKIP() << FileSizeLimit::kMissing;

  TelemetryCsvWriter writer;
  ASSERT_TRUE(writer.open(path));
  FileSizeLimit limit(telemetryCsvHeader().size() + row.size() + row.size() / 2);
  ASSERT_TRUE(limit.ok());
  EXPECT_TRUE(writer.append(kAt, sample));
  EXPECT_FALSE(writer.append(kAt, sample));
  const bool closed = writer.close();
  limit.lift();

  EXPECT_FALSE(closed);
  EXPECT_TRUE(writer.errorString().contains("; 1 row was not written"))
      << writer.errorString().toStdString();
  EXPECT_EQ(readAll(path), telemetryCsvHeader() + row);
}

TEST(TelemetryCsvTest, AFileThatCannotBeCreatedIsReportedByName) {
  QTemporaryDir dir;
  // The folders in between do not exist, and open must fail and not create them.
  const QString path = dir.filePath(QStringLiteral("no/such/folder/rec.csv"));
  TelemetryCsvWriter writer;
  EXPECT_FALSE(writer.open(path));
  EXPECT_TRUE(writer.errorString().contains(path));
  // After a failed open there is no file to write to, so append has to report failure too.
  EXPECT_FALSE(writer.append(kAt, TelemetrySample{}));
}

}  // namespace
}  // namespace aerolux
