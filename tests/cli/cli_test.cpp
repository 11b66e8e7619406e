/*
 * Runs the real aeroluxctl program as a child process against a simulated hidapi library and
 * judges it by its exit status, its two output streams and the simulator's log. A test describes
 * the connected devices in a short text, which start() hands over in the environment; finish()
 * then waits for the exit and gathers the results in an Outcome. ctl() joins the two for commands
 * that end by themselves, while the Ctrl-C test works between them. Bad arguments are expected to
 * end with status 2 and device failures with status 1.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "curve_file.h"

namespace aerolux::test {
namespace {

// aeroluxctl and the simulator land beside the test binary (build/bin).
QString binDir() {
  // An unset variable and an empty one both fall back to the folder of the test binary.
  const QByteArray dir = qgetenv("AEROLUX_BIN_DIR");
  return dir.isEmpty() ? QCoreApplication::applicationDirPath() : QString::fromLocal8Bit(dir);
}

// What one finished run left behind. The status stays -1 when the program crashed or was killed by
// a signal, so that can't pass for an exit code the tests expect. simLog stays empty when there is
// no log to open.
struct Outcome {
  int status = -1;
  QByteArray out;
  QByteArray err;
  QString simLog;
  QStringList outLines() const {
    // Accepts the CRLF of the CSV output as well as a plain LF. Empty parts are dropped, so the
    // final line end adds no extra entry, but a stray blank line wouldn't show in the count
    // either.
    return QString::fromUtf8(out).split(QRegularExpression(QStringLiteral("\r?\n")),
                                        Qt::SkipEmptyParts);
  }
  // The texts the simulated fans received, in order (not the meters' queries).
  QStringList writes() const {
    QStringList texts;
    // Picks log lines by a serial starting with VT, so a simulated fan needs such a serial for its
    // writes to be counted. The captured text ends at the next quote.
    static const QRegularExpression text(
        QStringLiteral(" write .* sn=\"VT[^\"]*\" .* text=\"([^\"]*)\""));
    for (const QString& line : simLog.split(u'\n')) {
      const auto match = text.match(line);
      if (match.hasMatch()) texts << match.captured(1);
    }
    return texts;
  }
  bool simSaw(const QString& event) const {
    // The event must be the whole word after the leading number, with a space on both sides:
    // "open" doesn't match a longer word that starts with it. The multiline option lets ^ match at
    // each log line and not just at the start of the log. The event becomes part of the pattern,
    // so pass plain words.
    return simLog.contains(QRegularExpression(QStringLiteral("^\\d+ ") + event + u' ',
                                              QRegularExpression::MultilineOption));
  }
};

class CliTest : public ::testing::Test {
 protected:
  // Starts the program and returns while it runs. The fixture owns the process: a second start()
  // destroys the earlier one, and the returned pointer is then dangling.
  QProcess* start(const QStringList& args, const QString& sim = {}) {
    process_ = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("AEROLUX_HIDAPI"), binDir() + QStringLiteral("/libaerolux-sim.so"));
    env.insert(QStringLiteral("AEROLUX_SIM"), sim);
    env.insert(QStringLiteral("AEROLUX_SIM_LOG"), logPath());
    // The child inherits the environment of whoever runs the tests, so a control setting left
    // there would otherwise reach the simulator.
    env.remove(QStringLiteral("AEROLUX_SIM_CONTROL"));
    process_->setProcessEnvironment(env);
    process_->start(binDir() + QStringLiteral("/aeroluxctl"), args);
    EXPECT_TRUE(process_->waitForStarted(10000));
    return process_.get();
  }

  // Waits up to 20 seconds, then collects what is still unread. Output a test has already taken
  // from the process is not in the result, so such a test must put it back in front itself. The
  // log is read after the wait, when the program has written its last events.
  Outcome finish() {
    EXPECT_TRUE(process_->waitForFinished(20000)) << "still running";
    Outcome run;
    run.status = process_->exitStatus() == QProcess::NormalExit ? process_->exitCode() : -1;
    run.out = process_->readAllStandardOutput();
    run.err = process_->readAllStandardError();
    QFile log(logPath());
    if (log.open(QIODevice::ReadOnly)) run.simLog = QString::fromUtf8(log.readAll());
    return run;
  }

  Outcome ctl(const QStringList& args, const QString& sim = {}) {
    start(args, sim);
    return finish();
  }

  // Runs within one test share this path. Tests that run several commands compare writes() with
  // the texts of a single run, so they count on the log holding just the latest one.
  QString logPath() const { return dir_.filePath(QStringLiteral("sim.log")); }
  // Returns the full path of a new file in the test's folder. The QFile closes as the function
  // returns, which flushes the text before a child process reads it.
  QString file(const QString& name, const QByteArray& text) {
    const QString path = dir_.filePath(name);
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(text);
    return path;
  }

  // Declared before the process so that it is destroyed after it: a child still running is killed
  // before its folder is removed.
  QTemporaryDir dir_;
  std::unique_ptr<QProcess> process_;
};

TEST_F(CliTest, StatusPrintsOneFreshSampleInEachFormat) {
  const Outcome human = ctl({"status"}, "fan gear=2");
  ASSERT_EQ(human.status, 0) << human.err.toStdString();
  ASSERT_EQ(human.outLines().size(), 1);
  EXPECT_TRUE(
      QRegularExpression(
          QStringLiteral(
              "^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}[+-]\\d\\d:\\d\\d  gear Lv.2  "
              "pwm 50%  vbus \\d\\.\\d\\dV  vbat \\d\\.\\d\\dV  ibat \\d\\.\\d\\dA$"))
          .match(human.outLines().first())
          .hasMatch())
      << human.out.toStdString();
  EXPECT_TRUE(human.err.isEmpty()) << human.err.toStdString();
  EXPECT_TRUE(human.writes().isEmpty()) << "status sends nothing";
  EXPECT_TRUE(human.simSaw("close")) << "the fan is closed again";

  const Outcome json = ctl({"status", "--json"}, "fan gear=2");
  ASSERT_EQ(json.status, 0) << json.err.toStdString();
  ASSERT_EQ(json.outLines().size(), 1);
  const QJsonObject sample = QJsonDocument::fromJson(json.out).object();
  // QJsonObject gives its keys in sorted order, hence this list is alphabetical and not in the
  // column order of the CSV.
  EXPECT_EQ(sample.keys(), QStringList({"gear", "ibat", "pwm", "timestamp", "vbat", "vbus"}));
  // The default of -1 comes back for a missing key and also for a string, so this proves that the
  // value is a JSON number.
  EXPECT_EQ(sample.value("gear").toDouble(-1), 2.0);
  EXPECT_EQ(sample.value("pwm").toDouble(-1), 50.0);
  EXPECT_NEAR(sample.value("vbus").toDouble(-1), 5.0, 0.1);
  EXPECT_TRUE(sample.value("timestamp").isString());

  const Outcome csv = ctl({"status", "--csv"}, "fan gear=2");
  ASSERT_EQ(csv.status, 0) << csv.err.toStdString();
  EXPECT_TRUE(csv.out.startsWith("timestamp,gear,pwm,vbus,vbat,ibat,raw\r\n"));
  ASSERT_EQ(csv.outLines().size(), 2);
  EXPECT_TRUE(csv.outLines()[1].contains(QStringLiteral(",2,50,")));
  EXPECT_TRUE(csv.outLines()[1].endsWith(u',')) << "raw stays empty while the values are numbers";
}

TEST_F(CliTest, ACsvRowKeepsTheFrameWhereAValueIsNotANumber) {
  // A comma in the serial shifts the frame's fields: the gear's place holds "X".
  const Outcome csv = ctl({"status", "--csv"}, "fan sn=VT,X gear=2");
  ASSERT_EQ(csv.status, 0) << csv.err.toStdString();
  ASSERT_EQ(csv.outLines().size(), 2);
  const QString row = csv.outLines()[1];
  // Split at its commas, the frame reads SN=VT | X | GEAR=2 | PWM=50 and so on. Each value thus
  // lands one column late: X under gear, 2 under pwm, 50 under vbus, and the IBAT value has no
  // column left. The raw column keeps the whole frame, quoted because it contains commas itself.
  static const QRegularExpression shape(
      QStringLiteral("^[^,]+,X,2,50,[0-9.]+,[0-9.]+,\"SN=VT,X,GEAR=2,PWM=50,VBUS=[0-9.]+,"
                     "VBAT=[0-9.]+,IBAT=[0-9.]+,?\"$"));
  EXPECT_TRUE(shape.match(row).hasMatch()) << row.toStdString();
}

TEST_F(CliTest, WatchStopsAtItsCountAndOnCtrlCWithCompleteLines) {
  const Outcome counted = ctl({"watch", "--count", "3", "--json"});
  ASSERT_EQ(counted.status, 0) << counted.err.toStdString();
  const QStringList lines = counted.outLines();
  ASSERT_EQ(lines.size(), 3);
  QString previous;
  for (const QString& line : lines) {
    const QJsonObject sample = QJsonDocument::fromJson(line.toUtf8()).object();
    ASSERT_FALSE(sample.isEmpty()) << line.toStdString();
    // ISO timestamps with the same offset sort as text in time order. The empty start value lets
    // the first line pass, and the strict comparison rejects a sample printed twice.
    EXPECT_GT(sample.value("timestamp").toString(), previous);
    previous = sample.value("timestamp").toString();
  }

  QProcess* watch = start({"watch", "--csv"});
  QByteArray seen;
  // Output arrives in chunks of any size, so line ends are counted over everything seen so far.
  // The loop gives up when nothing new comes for five seconds, and the assertion after it then
  // reports the shortfall.
  while (seen.count('\n') < 3 && watch->waitForReadyRead(5000))
    seen += watch->readAllStandardOutput();
  ASSERT_GE(seen.count('\n'), 3) << "a header and two rows";
  ::kill(pid_t(watch->processId()), SIGINT);
  Outcome stopped = finish();
  // finish() returns just the rest of the output. Joined with the part read above, it shows the
  // true end of the stream even if nothing more came after the signal.
  stopped.out = seen + stopped.out;
  EXPECT_EQ(stopped.status, 0) << stopped.err.toStdString();
  EXPECT_TRUE(stopped.out.endsWith("\r\n")) << "the last line is complete";
  EXPECT_TRUE(stopped.err.isEmpty()) << stopped.err.toStdString();
  EXPECT_TRUE(stopped.simSaw("close")) << "the fan is closed on Ctrl-C";
}

TEST_F(CliTest, AClosedPipeEndsWatchQuietly) {
  QProcess shell;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("AEROLUX_HIDAPI"), binDir() + QStringLiteral("/libaerolux-sim.so"));
  env.insert(QStringLiteral("AEROLUX_SIM_LOG"), logPath());
  shell.setProcessEnvironment(env);
  // bash receives the program's path as $0. head leaves after two lines, so a later write of watch
  // meets a closed pipe. PIPESTATUS[0] is the status of watch and not of head; death by SIGPIPE
  // would show there as 128 + 13 = 141.
  shell.start(QStringLiteral("bash"),
              {"-c", "\"$0\" watch | head -n 2 >/dev/null; echo \"${PIPESTATUS[0]}\"",
               binDir() + QStringLiteral("/aeroluxctl")});
  ASSERT_TRUE(shell.waitForFinished(20000));
  EXPECT_EQ(shell.readAllStandardOutput().trimmed(), "0");
  EXPECT_TRUE(shell.readAllStandardError().isEmpty());
}

// One command line and the exact texts the fan must receive for it, in order.
struct SendCase {
  QStringList args;
  QStringList written;
};

TEST_F(CliTest, EachSendingCommandWritesWhatTheWindowWrites) {
  // With --safe, GEAR=0 travels in the same write as the command, so that case expects one text
  // and not two.
  const SendCase cases[] = {
      {{"gear", "2"}, {"GEAR=2,"}},
      {{"gear", "0"}, {"GEAR=0,"}},
      {{"pwm", "3", "60"}, {"GSET3=60,"}},
      {{"reset-gears"}, {"GCLR=0,"}},
      {{"curve", "reset"}, {"WIND_CLR=0,"}},
      {{"gear", "1", "--safe"}, {"GEAR=1,GEAR=0,"}},
      {{"--serial", "VT2A02", "pwm", "1", "100"}, {"GSET1=100,"}},
  };
  for (const SendCase& c : cases) {
    SCOPED_TRACE(c.args.join(u' ').toStdString());
    const Outcome run = ctl(c.args, "fan count=2; meter");
    if (c.args.first() != "--serial") {
      // Two fans: without a choice the command refuses and says which there are.
      EXPECT_EQ(run.status, 2);
      EXPECT_TRUE(run.err.contains("VT2A01") && run.err.contains("VT2A02"))
          << run.err.toStdString();
      EXPECT_TRUE(run.writes().isEmpty());
      // The same command again with a fan chosen by path. The option goes in front of the command
      // word, and sim0 is the first device in the simulator's list.
      const Outcome chosen =
          ctl(QStringList({"--path", "sim:/dev/hidraw-sim0"}) + c.args, "fan count=2; meter");
      EXPECT_EQ(chosen.status, 0) << chosen.err.toStdString();
      EXPECT_EQ(chosen.writes(), c.written);
      EXPECT_TRUE(chosen.out.isEmpty());
    } else {
      EXPECT_EQ(run.status, 0) << run.err.toStdString();
      EXPECT_EQ(run.writes(), c.written);
      EXPECT_TRUE(run.simLog.contains("sn=\"VT2A02\" len=")) << "written to the chosen fan";
    }
  }
}

TEST_F(CliTest, VerbosePrintsTheFinishedSendLog) {
  const Outcome run = ctl({"--verbose", "gear", "3"});
  ASSERT_EQ(run.status, 0);
  // The pattern is anchored at both ends, so this one log line must be the whole of stderr, with
  // no other text around it.
  EXPECT_TRUE(
      QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d+: "
                                        "Sending\\.\\.\\.OK\\.Command<GEAR=3,>\n$"))
          .match(QString::fromUtf8(run.err))
          .hasMatch())
      << run.err.toStdString();
  EXPECT_TRUE(run.out.isEmpty());
}

TEST_F(CliTest, CurveSetUploadsFromArgumentsOrAFile) {
  const Outcome args = ctl({"curve", "set", "--cycle", "60", "--group", "2", "40", "55", "70", "60",
                            "45", "35", "50", "65", "50", "47.5"});
  ASSERT_EQ(args.status, 0) << args.err.toStdString();
  QStringList writes = args.writes();
  // Ten points with two samples each make 20 samples. The writes are the sample count, the cycle
  // time, the 20 samples and the save: 23.
  ASSERT_EQ(writes.size(), 1 + 1 + 20 + 1);
  EXPECT_EQ(writes.first(), "WIND_SUM=20,");
  EXPECT_EQ(writes[1], "WIND_TIM=60,");
  EXPECT_EQ(writes[2], "WIND_IDX=40,");
  // A sample is sent as its index times 256 plus its value. The last one, index 19, lies halfway
  // between the tenth point and the first, as the curve wraps around: (47.5 + 40) / 2 = 43.75,
  // sent as 43. That gives 4864 + 43 = 4907.
  EXPECT_EQ(writes[21], QStringLiteral("WIND_IDX=%1,").arg(19 * 256 + 43));  // 47.5 back to 40
  EXPECT_EQ(writes.last(), "WIND_SAVE=0,");
  EXPECT_TRUE(args.simLog.contains("curve stored: 20 samples over 60 s"))
      << args.simLog.toStdString();
  EXPECT_TRUE(args.out.isEmpty()) << "the expanded curve is not data";

  CurveFile curve;
  curve.points = {20, 30, 40, 50, 60, 70, 80, 90, 100, 99.5};
  curve.cycleSeconds = 3600;
  curve.pointsPerGroup = 20;
  const QString path = dir_.filePath("rig.json");
  writeCurveFile(path, curve);
  const Outcome fromFile = ctl({"curve", "set", "--file", path, "--safe"});
  ASSERT_EQ(fromFile.status, 0) << fromFile.err.toStdString();
  writes = fromFile.writes();
  // Ten points times 20 samples, plus the count, the time and the save. --safe adds no write of
  // its own: its GEAR=0 rides on the first one.
  ASSERT_EQ(writes.size(), 203);
  EXPECT_EQ(writes.first(), "WIND_SUM=200,GEAR=0,");
  EXPECT_TRUE(fromFile.simLog.contains("curve stored: 200 samples over 3600 s"));
}

// A command that must fail, with its exit status and a fragment its error text must contain. Two
// tests share the type, one for status 2 and one for status 1.
struct Refusal {
  QStringList args;
  int status;
  const char* says;
};

// Refused before the fan is opened: nothing reaches it.
TEST_F(CliTest, BadArgumentsAndCurveFilesAreRefusedBeforeAnythingIsSent) {
  // The other fields have the same form as in a file that loads, so the version alone can be the
  // reason for the refusal.
  const QString newer =
      file("newer.json", R"({"version": 2, "points": [40,40,40,40,40,40,40,40,40,40],
      "cycle_seconds": 60, "points_per_group": 1})");
  const QString high =
      file("high.json", R"({"version": 1, "points": [40,40,40,40,40,40,40,140,40,40],
      "cycle_seconds": 60, "points_per_group": 1})");
  // The numeric cases sit just outside their limits, such as 19 for a minimum of 20. Points are
  // counted from zero in the messages, so the tenth argument is reported as points[9].
  const Refusal cases[] = {
      {{"gear", "5"}, 2, "0 to 4"},
      {{"gear", "two"}, 2, "\"two\""},
      {{"pwm", "1", "19"}, 2, "20 to 100"},
      {{"pwm", "5", "50"}, 2, "1 to 4"},
      {{"curve", "set", "40", "40", "40", "40", "40", "40", "40", "40", "40"}, 2, "ten points"},
      {{"curve", "set", "40", "40", "40", "40", "40", "40", "40", "40", "40", "100.5"},
       2,
       "points[9]: 100.5"},
      {{"curve", "set", "--cycle", "0", "40", "40", "40", "40", "40", "40", "40", "40", "40", "40"},
       2,
       "--cycle"},
      {{"curve", "set", "--file", newer}, 2, "newer.json: version: 2"},
      {{"curve", "set", "--file", high}, 2, "high.json: points[7]: 140"},
      {{"curve", "set", "--file", dir_.filePath("none.json")}, 2, "none.json"},
      {{"watch", "--count", "0"}, 2, "--count"},
      {{"status", "--json", "--csv"}, 2, "--json and --csv"},
      {{"status", "--bogus"}, 2, "bogus"},
      {{"spin"}, 2, "unknown command"},
      {{}, 2, "no command"},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.args.join(u' ').toStdString());
    const Outcome run = ctl(c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_TRUE(run.err.startsWith("aeroluxctl: ")) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(c.says)) << run.err.toStdString();
    EXPECT_LE(run.err.count('\n'), 3) << "a few plain lines";
    // An open event in the log would mean that the arguments were checked too late, after the
    // device had been touched.
    EXPECT_FALSE(run.simSaw("open")) << run.simLog.toStdString();
    EXPECT_TRUE(run.out.isEmpty());
  }
}

TEST_F(CliTest, DeviceFailuresEndWithStatusOneAndSayWhy) {
  const Refusal cases[] = {
      {{"status"}, 1, "no fan is connected"},
      {{"gear", "2"}, 1, "no fan is connected"},
      {{"--serial", "XX0000", "status"}, 1, "no fan with serial XX0000"},
      {{"--path", "sim:/dev/hidraw-sim1", "status"}, 1, "not a fan"},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.args.join(u' ').toStdString());
    // The cases that choose a device get a fan as well, so they fail because the choice is wrong:
    // no such serial, or sim1, which is the meter. The other two see a meter alone and fail for
    // want of a fan.
    const Outcome run =
        ctl(c.args, c.args.contains("status") && c.args.size() > 1 ? "fan; meter" : "meter");
    EXPECT_EQ(run.status, c.status);
    EXPECT_TRUE(run.err.contains(c.says)) << run.err.toStdString();
  }

  // Here a fan is present but faulty, and each case sets its own fault in the simulator's text.
  // The status must be 1 whether the fault strikes on opening, on writing or while reading
  // telemetry.
  const struct {
    QStringList args;
    const char* sim;
    const char* says;
  } faults[] = {
      {{"gear", "2"}, "fan fail_writes=always", "Failed to write 8 bytes"},
      {{"gear", "2"}, "fan fail_open=always", "cannot open the fan"},
      {{"status"},
       "fan denied",
       "No permission to open Ventaro (sim:/dev/hidraw-sim0). Install the "
       "udev rule 71-aerolux.rules"},
      {{"status"}, "fan rate=0", "no telemetry"},
      {{"watch"}, "fan unplug_at=400", "telemetry of the fan at sim:/dev/hidraw-sim0 ended"},
      {{"curve", "reset"}, "fan fail_writes=1", "WIND_CLR=0,"},
  };
  for (const auto& f : faults) {
    SCOPED_TRACE(f.sim);
    const Outcome run = ctl(f.args, QString::fromLatin1(f.sim));
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.startsWith("aeroluxctl: ")) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(f.says)) << run.err.toStdString();
  }
}

// The first three writes fail: WIND_SUM, WIND_TIM and the first WIND_IDX.
TEST_F(CliTest, AFailedCurveUploadStepIsReportedAndTheUploadStillSaves) {
  const Outcome failed =
      ctl({"curve", "set", "40", "40", "40", "40", "40", "40", "40", "40", "40", "40"},
          "fan fail_writes=3");
  EXPECT_EQ(failed.status, 1);
  EXPECT_TRUE(failed.err.contains("curve upload: Failed to write")) << failed.err.toStdString();
  // Without --group the ten points give ten samples, so the upload has 1 + 1 + 10 + 1 = 13 writes.
  EXPECT_TRUE(
      failed.err.contains("the curve upload to the fan at sim:/dev/hidraw-sim0 failed (3 of 13"))
      << failed.err.toStdString();
  EXPECT_EQ(failed.writes().last(), "WIND_SAVE=0,")
      << "the window's order: the save is sent all the same";
}

TEST_F(CliTest, ListShowsWhatTheDialogWouldAfterIdentification) {
  const Outcome run = ctl({"list", "--json"}, "fan; meter; meter; device; fan fail_open=always");
  ASSERT_EQ(run.status, 0) << run.err.toStdString();
  QList<QJsonObject> devices;
  for (const QString& line : run.outLines())
    devices << QJsonDocument::fromJson(line.toUtf8()).object();
  // Devices come in the order of the simulator's text, and the one that can't be opened is listed
  // too. Stopping here on a wrong count keeps the indexes below in range.
  ASSERT_EQ(devices.size(), 5);
  EXPECT_EQ(devices[0].value("kind").toString(), "fan");
  EXPECT_EQ(devices[0].value("serial").toString(), "VT2A01");
  EXPECT_FALSE(devices[0].contains("firmware"));
  EXPECT_EQ(devices[1].value("serial").toString(), "250101");
  EXPECT_EQ(devices[1].value("firmware").toString(), "1.2");
  EXPECT_EQ(devices[2].value("firmware").toString(), "0.5");
  EXPECT_EQ(devices[3].value("kind").toString(), "other");
  // A missing key would give an undefined value, for which isNull() is false. So the serial must
  // be present as an explicit null, unlike the fan's firmware above, which must be left out.
  EXPECT_TRUE(devices[4].value("serial").isNull());
  EXPECT_TRUE(devices[4].value("problem").toString().contains("open refused"));
  EXPECT_TRUE(run.err.contains("open refused")) << "the failed open is told on stderr too";
  EXPECT_FALSE(run.simSaw("misuse")) << run.simLog.toStdString();
}

TEST_F(CliTest, AMissingHidapiLibraryIsADeviceFailure) {
  // start() would point the program at the simulator library, so the process is set up by hand.
  // finish() still works because it needs no more than process_, and with no log written simLog
  // stays empty.
  process_ = std::make_unique<QProcess>();
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("AEROLUX_HIDAPI"), dir_.filePath("libnothing.so"));
  process_->setProcessEnvironment(env);
  process_->start(binDir() + QStringLiteral("/aeroluxctl"), {"status"});
  const Outcome run = finish();
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.err.startsWith("aeroluxctl: cannot load hidapi")) << run.err.toStdString();
}

}  // namespace
}  // namespace aerolux::test
