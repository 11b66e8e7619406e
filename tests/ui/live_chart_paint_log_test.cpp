// Its own executable: the paint log is looked up once per process, at the first paint.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <chrono>

#include "live_chart.h"
#include "telemetry_history.h"

namespace aerolux::test {
namespace {

// A file that cannot be opened gives an empty list, so a log that was never written fails the line
// count below. SkipEmptyParts drops the empty piece after the last newline.
QStringList logLines(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromLatin1(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

TEST(LiveChartPaintLogTest, OneLinePerPaintOfANewRevision) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("paint.log");
  qputenv("AEROLUX_PAINT_LOG", path.toLocal8Bit());

  // The log's first field is checked against this value, so both must be microseconds of the
  // steady clock.
  const auto before = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count();
  LiveChart chart;
  chart.resize(400, 330);
  TelemetryHistory history;
  for (int i = 0; i < 3; ++i) history.append({"1", "20", "5.0", "4.0", "0.5"});
  chart.setData(history, {"Vpwr", "Vbat", "Ibat"});
  chart.grab();
  chart.grab();  // same revision: no second line
  // The fourth sample completes no group of three and so changes no plotted point; the second
  // line, ending in 4, is due to the new revision alone.
  history.append({"1", "20", "5.0", "4.0", "0.5"});
  chart.setData(history, {"Vpwr", "Vbat", "Ibat"});
  chart.grab();

  // The size assertions stop the test before a short list is indexed.
  const QStringList lines = logLines(path);
  ASSERT_EQ(lines.size(), 2) << lines.join(" | ").toStdString();
  const QStringList first = lines[0].split(u' ');
  const QStringList second = lines[1].split(u' ');
  ASSERT_EQ(first.size(), 2);
  ASSERT_EQ(second.size(), 2);
  EXPECT_EQ(first[1], "3");
  EXPECT_EQ(second[1], "4");
  EXPECT_GE(first[0].toLongLong(), before);
  EXPECT_GE(second[0].toLongLong(), first[0].toLongLong());
}

}  // namespace
}  // namespace aerolux::test
