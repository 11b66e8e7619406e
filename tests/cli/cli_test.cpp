/*
 * Runs the aeroluxctl program as a child process, with a simulated device library in place of
 * hidapi, and checks what a user and a fan would notice: exit status, both output streams and the
 * texts written to the device. A test passes a command line and a short device script to the
 * fixture, which sets the child's environment, starts it, waits for its end and gathers the result
 * with the simulator's log. The temporary directory, the log in it and the latest process are
 * shared by the runs of one test, so a run has to be finished before the next one starts. Tests
 * that signal, pipe or limit the child set up the process themselves and mostly rejoin the common
 * path at the collecting step. The profile tests at the end add a configuration folder of their
 * own.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "curve_file.h"
#include "fake_usb_tree.h"
#include "own_console_socket.h"
#include "test_interrupt.h"
#include "test_platform.h"

#if !defined(_WIN32)
#include <signal.h>
#include <sys/stat.h>

#include "as_unprivileged_user.h"
#endif

namespace aerolux::test {
namespace {

// aeroluxctl and the simulator land beside the test binary (build/bin).
QString binDir() {
  // An unset and an empty AEROLUX_BIN_DIR count the same, since qgetenv gives an empty array for
  // both. The fallback needs a QCoreApplication to exist, because applicationDirPath() depends on
  // it.
  const QByteArray dir = qgetenv("AEROLUX_BIN_DIR");
  return dir.isEmpty() ? QCoreApplication::applicationDirPath() : QString::fromLocal8Bit(dir);
}

// The macro has to expand to a plain string literal: it is joined to "/" by literal concatenation
// at compile time.
QString simLibrary() { return binDir() + QStringLiteral("/" AEROLUX_SIM_FILE_NAME); }

// What one finished run left behind. The two streams stay raw bytes so that a test can tell "\r\n"
// from "\n"; the log is text because it is searched with patterns.
struct Outcome {
  // The exit code, or -1 when the process did not exit normally. A crash therefore fails a
  // comparison with any status the tests expect, even where they expect a failure.
  int status = -1;
  QByteArray out;
  QByteArray err;
  QString simLog;
  QStringList outLines() const {
    // Splits at "\n" with an optional "\r" before it, so CSV rows and JSON lines are counted
    // alike: "a\r\nb\r\n" gives two lines. Empty parts are dropped, so this shows neither blank
    // lines nor whether the last line was ended; tests that care look at the raw bytes.
    return QString::fromUtf8(out).split(QRegularExpression(QStringLiteral("\r?\n")),
                                        Qt::SkipEmptyParts);
  }
  // The texts the simulated fans received, in order (not the meters' queries).
  QStringList writes() const {
    QStringList texts;
    // A log line counts when it has " write ", then a serial starting with VT, then a quoted text.
    // From one with sn="VT2A01" and text="GEAR=2," the capture is GEAR=2, with its comma. The VT
    // prefix is what keeps the meters' writes out.
    static const QRegularExpression text(
        QStringLiteral(" write .* sn=\"VT[^\"]*\" .* text=\"([^\"]*)\""));
    // Matching line by line gives at most one text per write and keeps the order of the log, which
    // the tests compare as a whole list.
    for (const QString& line : simLog.split(u'\n')) {
      const auto match = text.match(line);
      if (match.hasMatch()) texts << match.captured(1);
    }
    return texts;
  }
  bool simSaw(const QString& event) const {
    // The multiline option lets ^ match at each line, so the event has to be the word right after
    // the leading number; the same word further along a line does not count. The event goes into
    // the pattern unescaped and should therefore be a plain word.
    return simLog.contains(QRegularExpression(QStringLiteral("^\\d+ ") + event + u' ',
                                              QRegularExpression::MultilineOption));
  }
};

// Every test gets a fresh instance, and with it a new directory and log. The helpers use EXPECT
// rather than ASSERT because they return values, and ASSERT can only be used in functions
// returning void; after a failure they go on and hand back what they have.
class CliTest : public ::testing::Test {
 protected:
  // dir_ is a member and is already constructed when this body runs, so its directory can be
  // passed on here.
  CliTest() { useOwnConsoleSocket(dir_); }

  // The simulator with `sim` in place of hidapi, logging to logPath(); nothing of the caller's own
  // simulator settings leaks in.
  QProcessEnvironment simEnvironment(const QString& sim = {}) const {
    // Starting from the caller's environment keeps what the child needs to run at all, such as
    // PATH; the lines below then replace or drop the variables that would change a result.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("AEROLUX_HIDAPI"), simLibrary());
    // Inserted even when sim is empty: that overrides a value set in the caller's shell, which
    // would otherwise be inherited and change the simulated devices.
    env.insert(QStringLiteral("AEROLUX_SIM"), sim);
    env.insert(QStringLiteral("AEROLUX_SIM_LOG"), logPath());
    // Removed rather than set, so a test that steers the simulator while it runs has to insert its
    // control file after calling this function.
    env.remove(QStringLiteral("AEROLUX_SIM_CONTROL"));
    if (!configHome_.isEmpty()) {
      // Where the profiles are: XDG's config home, and %APPDATA% on Windows.
      env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome_);
      env.insert(QStringLiteral("APPDATA"), configHome_);
    }
    return env;
  }

  // The returned pointer is owned by process_ and is valid until the next run replaces it.
  // Replacing a process that still runs kills it, as QProcess does on destruction. The environment
  // has to be set before start(), since the child receives it at launch.
  QProcess* start(const QStringList& args, const QString& sim = {}) {
    process_ = std::make_unique<QProcess>();
    process_->setProcessEnvironment(simEnvironment(sim));
    makeInterruptible(*process_);
    process_->start(binDir() + QStringLiteral("/aeroluxctl"), args);
    EXPECT_TRUE(process_->waitForStarted(10000));
    return process_.get();
  }

  // Waits up to 20 seconds, then collects. QProcess keeps unread output after the end, so nothing
  // is lost by reading late, but bytes a test has already read are gone from the buffer; such
  // tests put their own part back in front of run.out.
  Outcome finish() {
    // A caller may have seen it end already.
    EXPECT_TRUE(process_->state() == QProcess::NotRunning || process_->waitForFinished(20000))
        << "still running";
    Outcome run;
    run.status = process_->exitStatus() == QProcess::NormalExit ? process_->exitCode() : -1;
    run.out = process_->readAllStandardOutput();
    run.err = process_->readAllStandardError();
    // A missing log is no error here: a command line refused before the simulator is loaded writes
    // none, and simLog then stays empty.
    QFile log(logPath());
    if (log.open(QIODevice::ReadOnly)) run.simLog = QString::fromUtf8(log.readAll());
    return run;
  }

  // The usual way to run a command: start, wait, collect. Several tests leave sim empty and count
  // on the simulator offering a fan in that case.
  Outcome ctl(const QStringList& args, const QString& sim = {}) {
    start(args, sim);
    return finish();
  }

  // As ctl, with the USB bus of `usb` as the kernel would show it; `withoutRoot`: as a user
  // without root's right to open any node (this user, or nobody when the tests run as root).
  Outcome ctlWithUsb(const FakeUsbTree& usb, const QStringList& args, const QString& sim,
                     bool withoutRoot = false) {
    // Repeats the launch of start() instead of calling it, because the extra variable and the
    // child modifier have to be in place before the process starts.
    process_ = std::make_unique<QProcess>();
    QProcessEnvironment env = simEnvironment(sim);
    env.insert(QStringLiteral("AEROLUX_USB_SYSTEM_ROOT"), usb.root());
    process_->setProcessEnvironment(env);
#if !defined(_WIN32)
    // Only root has to be lowered; any other user already lacks the right to open every node. Mode
    // 0711 lets the lowered child reach files by name in the temporary directory without listing
    // or creating any, which is why the log is created here beforehand and opened to others for
    // writing.
    if (withoutRoot && ::geteuid() == 0) {
      // That user writes the simulator's log.
      ::chmod(QFile::encodeName(dir_.path()).constData(), 0711);
      file(QStringLiteral("sim.log"), {});
      QFile::setPermissions(
          logPath(), QFile::ReadOther | QFile::WriteOther | QFile::ReadOwner | QFile::WriteOwner);
      // Runs in the forked child before the program is loaded. _exit is used because exit would
      // run the exit handlers and flush the buffers copied from the test process. If root cannot
      // be given up, the program is not run at all.
      process_->setChildProcessModifier([] {
        if (!dropRoot()) ::_exit(kRootKept);
      });
    }
#else
    (void)withoutRoot;
#endif
    process_->start(binDir() + QStringLiteral("/aeroluxctl"), args);
    EXPECT_TRUE(process_->waitForStarted(10000));
    Outcome run = finish();
    // Tells a failed set-up apart from a result of the program, which would otherwise look like
    // one more wrong status.
    EXPECT_NE(run.status, kRootKept) << "the child could not give up root";
    return run;
  }
  // Differs from the statuses expected here: 0, 1, 2 and 128 plus a signal number.
  static constexpr int kRootKept = 125;

  QString logPath() const { return dir_.filePath(QStringLiteral("sim.log")); }
  // Creates the file or empties an existing one, and returns its path. The local QFile closes on
  // return, so the text is on disk before a child is given the path. An empty text leaves an empty
  // file.
  QString file(const QString& name, const QByteArray& text) {
    const QString path = dir_.filePath(name);
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(text);
    return path;
  }

  // Declared before process_ and so destroyed after it: a child that still runs is killed before
  // its directory is deleted.
  QTemporaryDir dir_;
  std::unique_ptr<QProcess> process_;
  // The profile folder's home for the commands run; the caller's own when empty.
  QString configHome_;
};

TEST_F(CliTest, StatusPrintsOneFreshSampleInEachFormat) {
  // The same script is run once per format, so the three outputs must agree on gear 2 and 50 %.
  // The voltages and the current are matched only by shape or within a tolerance.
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
  // QJsonObject returns its keys sorted, so this checks which keys there are, not the order they
  // were printed in.
  EXPECT_EQ(sample.keys(), QStringList({"gear", "ibat", "pwm", "timestamp", "vbat", "vbus"}));
  // The default of -1 appears when the key is missing or its value is not a number, so neither can
  // pass for a real reading.
  EXPECT_EQ(sample.value("gear").toDouble(-1), 2.0);
  EXPECT_EQ(sample.value("pwm").toDouble(-1), 50.0);
  EXPECT_NEAR(sample.value("vbus").toDouble(-1), 5.0, 0.1);
  EXPECT_TRUE(sample.value("timestamp").isString());

  const Outcome csv = ctl({"status", "--csv"}, "fan gear=2");
  ASSERT_EQ(csv.status, 0) << csv.err.toStdString();
  EXPECT_TRUE(csv.out.startsWith("timestamp,gear,pwm,vbus,vbat,ibat,raw\r\n"));
  ASSERT_EQ(csv.outLines().size(), 2);
  EXPECT_TRUE(csv.outLines()[1].contains(QStringLiteral(",2,50,")));
  // The raw column is the last of the header, so an empty one leaves the row ending in a comma.
  EXPECT_TRUE(csv.outLines()[1].endsWith(u',')) << "raw stays empty while the values are numbers";
}

TEST_F(CliTest, ACsvRowKeepsTheFrameWhereAValueIsNotANumber) {
  // A comma in the serial shifts the frame's fields: the gear's place holds "X".
  const Outcome csv = ctl({"status", "--csv"}, "fan sn=VT,X gear=2");
  ASSERT_EQ(csv.status, 0) << csv.err.toStdString();
  ASSERT_EQ(csv.outLines().size(), 2);
  const QString row = csv.outLines()[1];
  static const QRegularExpression shape(
      QStringLiteral("^[^,]+,X,2,50,[0-9.]+,[0-9.]+,\"SN=VT,X,GEAR=2,PWM=50,VBUS=[0-9.]+,"
                     "VBAT=[0-9.]+,IBAT=[0-9.]+,?\"$"));
  EXPECT_TRUE(shape.match(row).hasMatch()) << row.toStdString();
}

struct JsonTypeCase {
  const char* name;
  const char* sim;
  QStringList nulls;  // the values that are not numbers in the fan's frames
  const char* sn;     // the frame's first field, as the fan sends it
};

// Each value keeps its type for the whole run: a JSON number, or null where the fan's text is not
// a number; an object with a null carries the frame's text in "raw", any other has no "raw".
TEST_F(CliTest, JsonValuesAreNumbersOrNullAndANullComesWithTheFrame) {
  const JsonTypeCase cases[] = {
      {"numbers", "fan gear=2", {}, "VT2A01"},
      // A comma in the serial shifts the fields: the gear's place holds X"\ (escaped in "raw").
      {"not a number", R"(fan sn="VT,X\"\\" gear=2)", {"gear"}, R"(VT,X"\)"},
      {"empty field", R"(fan sn="VT,GEAR=" gear=2)", {"gear"}, "VT,GEAR="},
  };
  const QStringList values = {"gear", "pwm", "vbus", "vbat", "ibat"};
  const QStringList runs[] = {{"status", "--json"}, {"watch", "--json", "--count", "3"}};
  for (const JsonTypeCase& c : cases) {
    // The serial is escaped because one of them holds a backslash, which would otherwise act as
    // pattern syntax. The text compared with it comes out of the parsed JSON, so it is the frame
    // with the JSON escapes already undone.
    const QRegularExpression frame(
        QStringLiteral("^SN=%1,GEAR=2,PWM=50,VBUS=[0-9.]+,VBAT=[0-9.]+,IBAT=[0-9.]+,$")
            .arg(QRegularExpression::escape(QString::fromUtf8(c.sn))));
    for (const QStringList& args : runs) {
      SCOPED_TRACE(std::string(c.name) + ": " + args.join(u' ').toStdString());
      const Outcome run = ctl(args, QString::fromUtf8(c.sim));
      ASSERT_EQ(run.status, 0) << run.err.toStdString();
      ASSERT_EQ(run.outLines().size(), args.first() == "status" ? 1 : 3) << run.out.toStdString();
      for (const QString& line : run.outLines()) {
        QJsonParseError error{};
        const QJsonObject sample = QJsonDocument::fromJson(line.toUtf8(), &error).object();
        ASSERT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
        for (const QString& key : values) {
          const QJsonValue value = sample.value(key);
          // Each value has to be of exactly one kind. A number printed as a JSON string fails both
          // ways, since it is neither null nor a double.
          EXPECT_TRUE(c.nulls.contains(key) ? value.isNull() : value.isDouble())
              << key.toStdString() << " in " << line.toStdString();
        }
        if (c.nulls.isEmpty()) {
          EXPECT_FALSE(sample.contains("raw")) << line.toStdString();
        } else {
          EXPECT_TRUE(frame.match(sample.value("raw").toString()).hasMatch()) << line.toStdString();
        }
      }
    }
  }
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
    // Compares texts: timestamps of one fixed width, with the largest unit first, sort in time
    // order. The first comparison is with an empty string, which any timestamp exceeds. Two equal
    // stamps fail, so a sample printed twice is noticed.
    EXPECT_GT(sample.value("timestamp").toString(), previous);
    previous = sample.value("timestamp").toString();
  }

  // Wine 8 delivers no console events between the processes of a test run (GenerateConsoleCtrlEvent
  // fails there), so on Windows only the count is tested.
  if (!kPosix) return;
#if !defined(_WIN32)
  // A kill and a closed terminal end it as Ctrl-C does.
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    QProcess* watch = start({"watch", "--csv"});
    QByteArray seen;
    // Reads until the header and two rows have arrived, or until 5 seconds pass without output, so
    // that the signal reaches a watch that is really running. The bytes leave the QProcess buffer
    // here and are joined to the rest after finish().
    while (seen.count('\n') < 3 && watch->waitForReadyRead(5000))
      seen += watch->readAllStandardOutput();
    ASSERT_GE(seen.count('\n'), 3) << "a header and two rows";
    ASSERT_EQ(::kill(pid_t(watch->processId()), signal), 0);
    Outcome stopped = finish();
    stopped.out = seen + stopped.out;
    // A watch ended by a signal is a success, unlike a curve upload ended by one, which exits with
    // 128 plus the signal number.
    EXPECT_EQ(stopped.status, 0) << stopped.err.toStdString();
    EXPECT_TRUE(stopped.out.endsWith("\r\n")) << "the last line is complete";
    EXPECT_TRUE(stopped.err.isEmpty()) << stopped.err.toStdString();
    EXPECT_TRUE(stopped.simSaw("close")) << "the fan is closed on the signal";
  }
#endif
}

// A fan that goes on sending, but only frames with fewer than six fields, has stopped sending
// telemetry as surely as one silent from the start.
TEST_F(CliTest, AWatchWhoseFanSendsOnlyDamagedFramesMidStreamEndsAsASilentFanDoes) {
  const QString control = file(QStringLiteral("sim.ctl"), {});
  process_ = std::make_unique<QProcess>();
  QProcessEnvironment env = simEnvironment();
  // Inserted after simEnvironment(), which removes this variable. The control file already exists
  // by then, still empty.
  env.insert(QStringLiteral("AEROLUX_SIM_CONTROL"), control);
  process_->setProcessEnvironment(env);
  process_->start(binDir() + QStringLiteral("/aeroluxctl"), {"watch", "--json"});
  ASSERT_TRUE(process_->waitForStarted(10000));
  QByteArray seen;
  while (seen.count('\n') < 1 && process_->waitForReadyRead(5000))
    seen += process_->readAllStandardOutput();
  ASSERT_GE(seen.count('\n'), 1) << "a first sample";
  // Kept open in append mode, so later commands follow the earlier ones in the file.
  QFile commands(control);
  ASSERT_TRUE(commands.open(QIODevice::Append));
  commands.write("rate VT2A01 0\n");
  // QFile buffers its writes; without the flush the simulator would not see the command until the
  // buffer filled or the file was closed.
  commands.flush();
  // Damaged frames (three fields each), a few a second, until the program has given up on them.
  for (int i = 0; i < 60 && process_->state() == QProcess::Running; ++i) {
    commands.write("inject VT2A01 garbage\n");
    commands.flush();
    // Sets the pace as well as watching for the end: it returns after 200 ms or as soon as the
    // process stops. Sixty rounds give about 12 seconds, well beyond the 3 seconds after which the
    // program is to give up. Damaged frames that restarted that limit would keep the program alive
    // through the loop.
    process_->waitForFinished(200);
  }
  Outcome run = finish();
  run.out = seen + run.out;
  EXPECT_EQ(run.status, 1) << run.err.toStdString();
  EXPECT_TRUE(run.err.contains(
      "aeroluxctl: no telemetry from the fan at sim:/dev/hidraw-sim0 within 3 s\n"))
      << run.err.toStdString();
  EXPECT_TRUE(run.simLog.contains("inject kind=garbage")) << "damaged frames were sent meanwhile";
  // Each line printed before the end, the last one included, has to parse by itself, so the
  // failure may not leave half a sample on standard output.
  for (const QString& line : run.outLines()) {
    EXPECT_FALSE(QJsonDocument::fromJson(line.toUtf8()).isNull()) << line.toStdString();
  }
  EXPECT_TRUE(run.simSaw("close"));
}

// The reader goes away after two lines, as `| head -n 2` does.
TEST_F(CliTest, AClosedPipeEndsQuietly) {
  const QStringList cases[] = {{"watch"}, {"watch", "--csv"}, {"watch", "--json"}};
  for (const QStringList& args : cases) {
    SCOPED_TRACE(args.join(u' ').toStdString());
    QProcess head;
    process_ = std::make_unique<QProcess>();
    process_->setProcessEnvironment(simEnvironment());
    // Connects the two children directly, as a shell pipe does, so the test never sees the output
    // and has only the status and standard error to judge by. The connection has to be made before
    // either process starts.
    process_->setStandardOutputProcess(&head);
    head.start(binDir() + QStringLiteral("/cli_read_lines"), {QStringLiteral("2")});
    process_->start(binDir() + QStringLiteral("/aeroluxctl"), args);
    // The reader ends first. None of these watches has a count, so the writer stops only by
    // noticing that its reader is gone; if it did not, finish() would report it as still running.
    ASSERT_TRUE(head.waitForFinished(20000));
    const Outcome run = finish();
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
  }
}

struct SendCase {
  QStringList args;
  QStringList written;
};

TEST_F(CliTest, EachSendingCommandWritesWhatTheWindowWrites) {
  // The texts are compared whole. With --safe the extra GEAR=0, travels in the same write as the
  // command, as in "GEAR=1,GEAR=0,", and is not a write of its own. The lower-case vt2a02 has to
  // find the fan VT2A02.
  const SendCase cases[] = {
      {{"gear", "2"}, {"GEAR=2,"}},
      {{"gear", "0"}, {"GEAR=0,"}},
      {{"pwm", "3", "60"}, {"GSET3=60,"}},
      {{"reset-gears"}, {"GCLR=0,"}},
      {{"curve", "reset"}, {"WIND_CLR=0,"}},
      {{"gear", "1", "--safe"}, {"GEAR=1,GEAR=0,"}},
      {{"--serial", "VT2A02", "pwm", "1", "100"}, {"GSET1=100,"}},
      {{"--serial", "vt2a02", "gear", "--safe", "4"}, {"GEAR=4,GEAR=0,"}},
  };
  for (const SendCase& c : cases) {
    SCOPED_TRACE(c.args.join(u' ').toStdString());
    const Outcome run = ctl(c.args, "fan count=2; meter");
    // Cases without --serial are run twice: as they stand, to see the choice between two fans
    // refused with status 2, and then with the path of the first fan put in front.
    if (c.args.first() != "--serial") {
      // Two fans: without a choice the command refuses and says which there are.
      EXPECT_EQ(run.status, 2);
      EXPECT_TRUE(run.err.contains("VT2A01") && run.err.contains("VT2A02"))
          << run.err.toStdString();
      EXPECT_TRUE(run.writes().isEmpty());
      const Outcome chosen =
          ctl(QStringList({"--path", "sim:/dev/hidraw-sim0"}) + c.args, "fan count=2; meter");
      EXPECT_EQ(chosen.status, 0) << chosen.err.toStdString();
      // An exact comparison, so it relies on the log holding this run alone, without the writes of
      // the cases before it.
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
  // Ten points with 2 samples per group make 20 samples, each sent as one WIND_IDX; WIND_SUM and
  // WIND_TIM go before them and WIND_SAVE after, 23 writes in all.
  ASSERT_EQ(writes.size(), 1 + 1 + 20 + 1);
  EXPECT_EQ(writes.first(), "WIND_SUM=20,");
  EXPECT_EQ(writes[1], "WIND_TIM=60,");
  // The number joins a sample's index and its value as index * 256 + value. The first sample has
  // index 0, which leaves just its value, 40.
  EXPECT_EQ(writes[2], "WIND_IDX=40,");
  // The curve closes on itself, so the last sample lies halfway between the tenth point and the
  // first: (47.5 + 40) / 2 = 43.75, sent as 43 without its fraction. With index 19 the number is
  // 19 * 256 + 43 = 4907.
  EXPECT_EQ(writes[21], QStringLiteral("WIND_IDX=%1,").arg(19 * 256 + 43));  // 47.5 back to 40
  EXPECT_EQ(writes.last(), "WIND_SAVE=0,");
  EXPECT_TRUE(args.simLog.contains("curve stored: 20 samples over 60 s"))
      << args.simLog.toStdString();
  EXPECT_TRUE(args.out.isEmpty()) << "the expanded curve is not data";

  CurveFile curve;
  // Written with the program's own curve file writer, so this half also checks that the command
  // reads that format. The fractional point has to be accepted from a file as 47.5 is from an
  // argument.
  curve.points = {20, 30, 40, 50, 60, 70, 80, 90, 100, 99.5};
  curve.cycleSeconds = 3600;
  curve.pointsPerGroup = 20;
  const QString path = dir_.filePath("rig.json");
  writeCurveFile(path, curve);
  const Outcome fromFile = ctl({"curve", "set", "--file", path, "--safe"});
  ASSERT_EQ(fromFile.status, 0) << fromFile.err.toStdString();
  writes = fromFile.writes();
  // 10 points times 20 samples, plus the three framing commands. With --safe, GEAR=0, is added to
  // a write and does not raise the count.
  ASSERT_EQ(writes.size(), 203);
  EXPECT_EQ(writes.first(), "WIND_SUM=200,GEAR=0,");
  EXPECT_TRUE(fromFile.simLog.contains("curve stored: 200 samples over 3600 s"));
}

// A command line, the status it has to end with and a part of what it has to say on standard
// error. Status 2 stands for a refused command line and 1 for a device failure; both kinds of test
// use this type.
struct Refusal {
  QStringList args;
  int status;
  const char* says;
};

// Refused before the fan is opened: nothing reaches it.
TEST_F(CliTest, BadArgumentsAndCurveFilesAreRefusedBeforeAnythingIsSent) {
  const QString newer =
      file("newer.json", R"({"version": 2, "points": [40,40,40,40,40,40,40,40,40,40],
      "cycle_seconds": 60, "points_per_group": 1})");
  // The 140 is the eighth value and is reported as points[7], its zero-based place in the JSON
  // array, while points given as arguments are reported as "point 10", counted from 1.
  const QString high =
      file("high.json", R"({"version": 1, "points": [40,40,40,40,40,40,40,140,40,40],
      "cycle_seconds": 60, "points_per_group": 1})");
  // The version is the text "1" instead of the number 1, which has to be refused even though it
  // reads the same.
  const QString text =
      file("text.json", R"({"version": "1", "points": [40,40,40,40,40,40,40,40,40,40],
      "cycle_seconds": 60, "points_per_group": 1})");
  const Refusal cases[] = {
      {{"gear", "5"}, 2, "0 to 4"},
      {{"gear", "two"}, 2, "\"two\""},
      {{"pwm", "1", "19"}, 2, "20 to 100"},
      {{"pwm", "5", "50"}, 2, "1 to 4"},
      {{"curve", "set", "40", "40", "40", "40", "40", "40", "40", "40", "40"}, 2, "ten points"},
      // Points are counted from 1 in every message about them.
      {{"curve", "set", "40", "40", "40", "40", "40", "40", "40", "40", "40", "100.5"},
       2,
       "point 10: 100.5 is not a number from 20 to 100"},
      {{"curve", "set", "40", "40", "40", "40", "40", "40", "40", "40", "40", "x"},
       2,
       "point 10: \"x\" is not a number"},
      // One rule for numbers: nothing around the digits, and a whole number has no fraction.
      {{"pwm", "3", " 60"}, 2, "not \" 60\""},
      {{"pwm", "3", "60.0"}, 2, "not \"60.0\""},
      {{"gear", "2 "}, 2, "not \"2 \""},
      {{"curve", "set", "40", "40", "40", "40", "40", "40", "40", "40", "40", " 40"},
       2,
       "point 10: \" 40\" is not a number"},
      // An option at the end without its value, or with an empty one.
      {{"curve", "set", "--file"}, 2, "--file needs a value"},
      {{"watch", "--count"}, 2, "--count needs a value"},
      {{"status", "--serial="}, 2, "--serial needs a value"},
      {{"--help-all"}, 2, "unknown option '--help-all'"},
      {{"curve", "set", "--file", text},
       2,
       "version: \"1\" is not a version this program reads: it must be the number 1"},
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
    // This prefix is 12 characters long, so the character at index 12, examined further down, is
    // the first one of the message itself.
    EXPECT_TRUE(run.err.startsWith("aeroluxctl: ")) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(c.says)) << run.err.toStdString();
    EXPECT_LE(run.err.count('\n'), 3) << "a few plain lines";
    EXPECT_FALSE(run.err.contains("\"--\"") || run.err.contains("--:")) << "no internal \"--\"";
    // Lower case after the program's name, as every line of it reads (a name such as a Windows
    // path, "C:/...", stays as it is).
    EXPECT_FALSE(run.err.size() > 13 && QChar(run.err[12]).isUpper() &&
                 QChar(run.err[13]).isLower())
        << run.err.toStdString();
    // No open event may appear in the log. A run that never loaded the simulator has an empty log
    // and passes as well.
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
    // The first two cases run with a meter alone, so no fan exists. The two that pick a device
    // along with "status" get a fan and a meter, so that an unknown serial fails although a fan is
    // there, and sim1, the second device of the script, is the meter.
    const Outcome run =
        ctl(c.args, c.args.contains("status") && c.args.size() > 1 ? "fan; meter" : "meter");
    EXPECT_EQ(run.status, c.status);
    EXPECT_TRUE(run.err.contains(c.says)) << run.err.toStdString();
  }

  struct DeniedCase {
    QStringList args;
    const char* sim;
    const char* says;
  };
  // Each entry pairs a fault in the simulated fan with the message it has to lead to. The 8 bytes
  // reported for gear 2 are one more than the seven characters of "GEAR=2,". A refused open is
  // explained differently on each platform, so those entries choose the script and the text
  // together; the type is spelled out there because a bare brace list cannot be an operand of the
  // conditional operator.
  const DeniedCase faults[] = {
      {{"gear", "2"}, "fan fail_writes=always", "Failed to write 8 bytes"},
      {{"gear", "2"}, "fan fail_open=always", "cannot open the fan"},
      kPosix ? DeniedCase{{"status"},
                          "fan denied",
                          "no permission to open Ventaro (sim:/dev/hidraw-sim0). Install the "
                          "udev rule 71-aerolux.rules"}
             : DeniedCase{{"status"},
                          "stack=windows; fan denied",
                          "most likely because another program holds it"},
      // --path to a fan this user may not open says so as well.
      kPosix ? DeniedCase{{"--path", "sim:/dev/hidraw-sim0", "status"},
                          "fan denied",
                          "no permission to open Ventaro (sim:/dev/hidraw-sim0)."}
             : DeniedCase{{"--path", "sim:/dev/hidraw-sim0", "status"},
                          "stack=windows; fan denied",
                          "most likely because another program holds it"},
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
  // With the default of one sample per group, ten points make 10 samples and so 13 commands, three
  // of which fail.
  const Outcome failed =
      ctl({"curve", "set", "40", "40", "40", "40", "40", "40", "40", "40", "40", "40"},
          "fan fail_writes=3");
  EXPECT_EQ(failed.status, 1);
  EXPECT_TRUE(failed.err.contains("curve upload: Failed to write")) << failed.err.toStdString();
  EXPECT_TRUE(
      failed.err.contains("the curve upload to the fan at sim:/dev/hidraw-sim0 failed (3 of 13"))
      << failed.err.toStdString();
  // The last write in the log has to be the save, so a failed step neither ends the upload nor
  // cancels the commands after it.
  EXPECT_EQ(failed.writes().last(), "WIND_SAVE=0,")
      << "the window's order: the save is sent all the same";
}

// Meters whose queries cannot be written: each row names its device and why, nothing anonymous on
// stderr; with --verbose one line per device, naming it.
TEST_F(CliTest, ListTellsAMeterThatCouldNotBeQueriedInItsRow) {
  // The devices are numbered in the order of the script: the fan is sim0 and the two meters are
  // sim1 and sim2, which is also the order of the rows.
  const QString sim = QStringLiteral("fan; meter fail_writes=always; meter fail_writes=always");
  const char* cause =
      "(cannot send it the queries: Failed to write 65 bytes. Error: Simulated failure: write "
      "refused)";
  const Outcome run = ctl({"list"}, sim);
  ASSERT_EQ(run.status, 0) << run.err.toStdString();
  EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
  const QStringList lines = run.outLines();
  ASSERT_EQ(lines.size(), 3) << run.out.toStdString();
  EXPECT_TRUE(lines[0].contains("VT2A01"));
  for (int i : {1, 2}) {
    EXPECT_TRUE(lines[i].contains(QStringLiteral("sim:/dev/hidraw-sim%1").arg(i)));
    EXPECT_TRUE(lines[i].endsWith(QLatin1String(cause))) << lines[i].toStdString();
  }

  const Outcome verbose = ctl({"list", "--verbose"}, sim);
  ASSERT_EQ(verbose.status, 0) << verbose.err.toStdString();
  const QStringList told = QString::fromUtf8(verbose.err).split(u'\n', Qt::SkipEmptyParts);
  // Exactly one line for each meter, however many queries to it failed.
  ASSERT_EQ(told.size(), 2) << verbose.err.toStdString();
  EXPECT_TRUE(told[0].startsWith("aeroluxctl: MAVEK.A100 (sim:/dev/hidraw-sim1): cannot send"))
      << told[0].toStdString();
  EXPECT_TRUE(told[1].startsWith("aeroluxctl: MAVEK.M200 (sim:/dev/hidraw-sim2): cannot send"))
      << told[1].toStdString();
}

TEST_F(CliTest, ListShowsWhatTheDialogWouldAfterIdentification) {
  const Outcome run = ctl({"list", "--json"}, "fan; meter; meter; device; fan fail_open=always");
  ASSERT_EQ(run.status, 0) << run.err.toStdString();
  QList<QJsonObject> devices;
  for (const QString& line : run.outLines())
    devices << QJsonDocument::fromJson(line.toUtf8()).object();
  // Devices are listed in the order of the script, so the index tells which is which. The fan that
  // cannot be opened keeps its row.
  ASSERT_EQ(devices.size(), 5);
  EXPECT_EQ(devices[0].value("kind").toString(), "fan");
  EXPECT_EQ(devices[0].value("serial").toString(), "VT2A01");
  // A fan's object has no such key at all. The missing serial further down is different: there the
  // key has to be present and null, since a missing key reads as undefined, for which isNull() is
  // false.
  EXPECT_FALSE(devices[0].contains("firmware"));
  EXPECT_EQ(devices[1].value("serial").toString(), "250101");
  EXPECT_EQ(devices[1].value("firmware").toString(), "1.2");
  EXPECT_EQ(devices[2].value("firmware").toString(), "0.5");
  EXPECT_EQ(devices[3].value("kind").toString(), "other");
  EXPECT_TRUE(devices[4].value("serial").isNull());
  EXPECT_TRUE(devices[4].value("problem").toString().contains("open refused"));
  EXPECT_TRUE(run.err.isEmpty()) << "the table carries the failed open: " << run.err.toStdString();
  EXPECT_FALSE(run.simSaw("misuse")) << run.simLog.toStdString();

  const Outcome verbose = ctl({"list", "--verbose"}, "fan; fan fail_open=always");
  ASSERT_EQ(verbose.status, 0) << verbose.err.toStdString();
  // Counted, because the same failure could be told once by the scan and again by the table; on
  // standard error it may appear once.
  EXPECT_EQ(verbose.err.count("open refused"), 1) << verbose.err.toStdString();
  EXPECT_TRUE(verbose.outLines().last().contains("open refused"));
}

// hidapi's libusb backend lists a fan whose USB node this user may not open with no strings at all:
// list shows it as "No permission", and choosing it, by default or by its path, tells the fix.
TEST_F(CliTest, AFanLibusbListsWithoutStringsIsShownAsNoPermission) {
  if (!kPosix) GTEST_SKIP() << kPosixOnly << " (sysfs and the file permissions of a USB node)";
#if !defined(_WIN32)
  // A trial run with an empty task: it shows whether privileges can be dropped here, so that the
  // test is skipped instead of failing for a reason outside the program.
  if (!asUnprivilegedUser([] { return true; })) {
    GTEST_SKIP() << "root cannot become an unprivileged user here";
  }
#endif
  const FakeUsbTree usb;
  const QString sim = QStringLiteral("fan denied; stack=libusb");

  const Outcome table = ctlWithUsb(usb, {"list"}, sim, true);
  ASSERT_EQ(table.status, 0) << table.err.toStdString();
  ASSERT_EQ(table.outLines().size(), 1) << table.out.toStdString();
  EXPECT_TRUE(table.outLines()[0].contains(" 1-1:1.0 ")) << table.out.toStdString();
  EXPECT_TRUE(table.outLines()[0].endsWith("(No permission)")) << table.out.toStdString();
  EXPECT_TRUE(table.err.isEmpty()) << "the table carries it: " << table.err.toStdString();

  const Outcome json = ctlWithUsb(usb, {"list", "--json"}, sim, true);
  ASSERT_EQ(json.status, 0) << json.err.toStdString();
  const QJsonObject device = QJsonDocument::fromJson(json.out).object();
  EXPECT_EQ(device.value("path").toString(), "1-1:1.0") << json.out.toStdString();
  EXPECT_EQ(device.value("problem").toString(), "No permission") << json.out.toStdString();

  // Both ways to reach the device: left to the program, and named by the path that list printed.
  // They have to end in the same explanation, on a single line, with nothing written.
  const QStringList choices[] = {{"status"}, {"--path", "1-1:1.0", "gear", "2"}};
  for (const QStringList& args : choices) {
    SCOPED_TRACE(args.join(u' ').toStdString());
    const Outcome run = ctlWithUsb(usb, args, sim, true);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(
        run.err.startsWith("aeroluxctl: no permission to open the device (1-1:1.0). "
                           "Install the udev rule 71-aerolux.rules"))
        << run.err.toStdString();
    EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
    EXPECT_TRUE(run.writes().isEmpty());
  }
}

// While a program on the libusb backend holds the fan, the kernel has no hidraw node for it and
// hidraw lists nothing: aeroluxctl says that another program holds it, not that no fan is there.
TEST_F(CliTest, AFanHeldThroughLibusbIsNotCalledMissing) {
  if (!kPosix) GTEST_SKIP() << kPosixOnly << " (sysfs)";
  // Not const, unlike in the test before: the tree is changed halfway through. The simulated
  // library lists no device from start to end, so the difference between the two messages can come
  // only from this tree.
  FakeUsbTree usb;
  const char* held =
      "the maker's USB device 1-1 is connected but has no hidraw node: another program holds it "
      "through hidapi's libusb backend";
  const QStringList commands[] = {{"status"}, {"watch", "--json"}, {"gear", "2"}};
  for (const QStringList& args : commands) {
    SCOPED_TRACE(args.join(u' ').toStdString());
    const Outcome run = ctlWithUsb(usb, args, "none");
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.startsWith(QByteArray("aeroluxctl: ") + held)) << run.err.toStdString();
    EXPECT_FALSE(run.err.contains("no fan is connected")) << run.err.toStdString();
  }
  // For list, an empty result is not a failure: the status is 0, standard output stays empty for a
  // script reading it, and the explanation goes to standard error.
  const Outcome list = ctlWithUsb(usb, {"list"}, "none");
  EXPECT_EQ(list.status, 0);
  EXPECT_TRUE(list.out.isEmpty()) << list.out.toStdString();
  EXPECT_TRUE(list.err.contains(held)) << list.err.toStdString();

  usb.addHidrawNode();  // the other program let go: the kernel's driver has the fan again
  const Outcome free = ctlWithUsb(usb, {"status"}, "none");
  EXPECT_EQ(free.status, 1);
  EXPECT_TRUE(free.err.contains("no fan is connected")) << free.err.toStdString();
}

// A fan unplugged during the upload fails every step after it: the first failure and the summary
// are told, not one line per step, unless --verbose asks for each.
TEST_F(CliTest, ACurveUploadToAFanThatWentAwayTellsTheFirstFailureAndTheCount) {
  // A group of 20 gives 200 samples and 203 commands, long enough for the fan to vanish while they
  // are being sent.
  const QStringList upload = {"curve", "set", "--group", "20", "40", "40", "40",
                              "40",    "40",  "40",      "40", "40", "40", "40"};
  static const QRegularExpression summary(
      QStringLiteral("^aeroluxctl: the curve upload to the fan at sim:/dev/hidraw-sim0 failed "
                     "\\((\\d+) of 203 commands\\)$"));
  const Outcome quiet = ctl(upload, "fan unplug_at=400");
  EXPECT_EQ(quiet.status, 1);
  const QStringList lines = QString::fromUtf8(quiet.err).split(u'\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 2) << quiet.err.toStdString();
  EXPECT_TRUE(lines[0].startsWith("aeroluxctl: curve upload: Failed to write 13 bytes"))
      << lines[0].toStdString();
  const auto counted = summary.match(lines[1]);
  ASSERT_TRUE(counted.hasMatch()) << lines[1].toStdString();
  // The exact number depends on timing, so only a lower bound is checked: more than half of the
  // commands came after the fan had gone.
  EXPECT_GT(counted.captured(1).toInt(), 100) << "the fan went away early in the upload";

  const Outcome verbose = ctl(upload + QStringList{"--verbose"}, "fan unplug_at=400");
  EXPECT_EQ(verbose.status, 1);
  // The text ends with a line break, so splitting leaves an empty last part and the summary is the
  // one before it: "a\nb\n" splits into a, b and an empty text, and size - 2 is the index of b.
  const auto total = summary.match(QString::fromUtf8(verbose.err)
                                       .split(u'\n')
                                       .at(QString::fromUtf8(verbose.err).split(u'\n').size() - 2));
  ASSERT_TRUE(total.hasMatch()) << verbose.err.toStdString();
  // Ties the two reports together: with --verbose there is one line for each failed command, as
  // many as the summary counts. The summary starts with other words and is not counted with them.
  EXPECT_EQ(verbose.err.count("aeroluxctl: curve upload: "), total.captured(1).toInt());
}

// A signal during an upload: the write in flight ends, nothing is written after it (no WIND_SAVE,
// so the fan keeps its curve), the fan is closed and the result says how far it got.
TEST_F(CliTest, ASignalStopsAnUploadAfterItsWriteInFlight) {
  if (!kPosix) GTEST_SKIP() << kPosixOnly << ": POSIX signals";
#if !defined(_WIN32)
  const struct {
    int signal;
    const char* name;
  } cases[] = {{SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}, {SIGINT, "SIGINT"}};
  const QStringList upload = {"curve", "set", "--json", "--group", "20", "40", "40", "40",
                              "40",    "40",  "40",     "40",      "40", "40", "40"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, the writes logged for the previous signal would satisfy written() at once, and
    // the signal could arrive before the new upload had begun.
    QFile::remove(logPath());
    QProcess* ctlProcess = start(upload);
    // Once the first command has reached the fan; the upload has 202 more to go.
    QElapsedTimer waited;
    waited.start();
    // Opens the log anew on each call, so it sees what the child has added since. A log that does
    // not exist yet counts as nothing written.
    auto written = [&] {
      QFile log(logPath());
      return log.open(QIODevice::ReadOnly) && log.readAll().contains(" write ");
    };
    // Ends when a write is seen, when the child stops by itself, or after 20 seconds.
    // waitForFinished(10) serves as the pause and also lets QProcess notice that the child has
    // ended.
    while (!written() && ctlProcess->state() == QProcess::Running && waited.elapsed() < 20000)
      ctlProcess->waitForFinished(10);
    ASSERT_TRUE(written());
    ASSERT_EQ(::kill(pid_t(ctlProcess->processId()), c.signal), 0);
    const Outcome run = finish();
    // The shell's convention for a process ended by a signal: 143 for SIGTERM, 129 for SIGHUP and
    // 130 for SIGINT.
    EXPECT_EQ(run.status, 128 + c.signal) << run.err.toStdString();
    const QStringList writes = run.writes();
    ASSERT_FALSE(writes.isEmpty());
    EXPECT_LT(writes.size(), 203);
    EXPECT_FALSE(writes.contains("WIND_SAVE=0,"));
    EXPECT_TRUE(run.simSaw("close")) << "the fan is closed";
    // The number of commands the program claims to have sent is taken from the simulator's log, so
    // the two have to agree exactly. A write that was in flight when the signal came therefore has
    // to be counted if it reached the fan.
    const QString told =
        QStringLiteral(
            "aeroluxctl: stopped by %1: %2 of 203 commands of the curve upload sent to "
            "the fan at sim:/dev/hidraw-sim0; without WIND_SAVE the fan keeps the "
            "curve it had\n")
            .arg(QLatin1String(c.name))
            .arg(writes.size());
    EXPECT_EQ(QString::fromUtf8(run.err), told);
    // An interrupted upload still prints its result object on standard output, with the same
    // numbers as the message on standard error.
    ASSERT_EQ(run.outLines().size(), 1) << run.out.toStdString();
    const QJsonObject result = QJsonDocument::fromJson(run.out).object();
    EXPECT_EQ(result.value("ok"), QJsonValue(false));
    EXPECT_EQ(result.value("stopped").toString(), QLatin1String(c.name));
    EXPECT_EQ(result.value("sent").toInt(-1), writes.size());
    EXPECT_EQ(result.value("commands").toInt(-1), 203);
    EXPECT_EQ(result.value("group").toInt(-1), 20);
  }
#endif
}

// The expected object is given as JSON text and compared after parsing, so the order of keys and
// the spacing do not matter. A null error means that no "error" key may appear.
struct JsonResultCase {
  QStringList args;
  const char* sim;
  int status;
  const char* object;  // without "error", whose text is checked apart
  const char* error;
};

TEST_F(CliTest, SendingCommandsPrintTheirResultAsOneJsonObject) {
  const JsonResultCase cases[] = {
      {{"gear", "2"}, "", 0, R"({"command":"gear","gear":2,"safe":false,"ok":true})", nullptr},
      {{"gear", "2", "--safe"},
       "",
       0,
       R"({"command":"gear","gear":2,"safe":true,"ok":true})",
       nullptr},
      {{"pwm", "3", "60"},
       "",
       0,
       R"({"command":"pwm","gear":3,"pwm":60,"safe":false,"ok":true})",
       nullptr},
      {{"reset-gears"}, "", 0, R"({"command":"reset-gears","safe":false,"ok":true})", nullptr},
      {{"curve", "reset", "--safe"},
       "",
       0,
       R"({"command":"curve reset","safe":true,"ok":true})",
       nullptr},
      {{"curve", "set", "--cycle", "60", "--group", "2", "40", "55", "70", "60", "45", "35", "50",
        "65", "50", "47.5"},
       "",
       0,
       R"({"command":"curve set","points":[40,55,70,60,45,35,50,65,50,47.5],"cycle":60,)"
       R"("group":2,"safe":false,"ok":true})",
       nullptr},
      // A failure records what was asked as well.
      {{"gear", "2"},
       "fan fail_writes=always",
       1,
       R"({"command":"gear","gear":2,"safe":false,"ok":false})",
       "Failed to write 8 bytes"},
      {{"pwm", "1", "50", "--safe"},
       "meter",
       1,
       R"({"command":"pwm","gear":1,"pwm":50,"safe":true,"ok":false})",
       "no fan is connected"},
      {{"curve", "set", "40", "40", "40", "40", "40", "40", "40", "40", "40", "40"},
       "fan fail_writes=3",
       1,
       R"({"command":"curve set","points":[40,40,40,40,40,40,40,40,40,40],"cycle":3600,)"
       R"("group":1,"safe":false,"ok":false})",
       "failed (3 of 13 commands)"},
  };
  for (const JsonResultCase& c : cases) {
    SCOPED_TRACE(c.args.join(u' ').toStdString());
    const Outcome run = ctl(c.args + QStringList{"--json"}, QString::fromLatin1(c.sim));
    EXPECT_EQ(run.status, c.status) << run.err.toStdString();
    ASSERT_EQ(run.outLines().size(), 1) << run.out.toStdString();
    QJsonObject printed = QJsonDocument::fromJson(run.out).object();
    if (c.error) {
      // The exact text depends on the device and the failure, so a part of it is enough here. The
      // whole of it is then compared with the end of standard error, and the key is removed before
      // the remaining object is compared.
      EXPECT_TRUE(printed.value("error").toString().contains(c.error)) << run.out.toStdString();
      // Standard error ends with the same message, as for every format.
      EXPECT_TRUE(
          run.err.endsWith("aeroluxctl: " + printed.value("error").toString().toUtf8() + '\n'))
          << run.err.toStdString();
      printed.remove("error");
    }
    // Compares complete objects, so an additional key fails as much as a missing one. The last
    // case gives neither --cycle nor --group and so also fixes what is recorded for them: 3600 and
    // 1.
    EXPECT_EQ(printed, QJsonDocument::fromJson(c.object).object()) << run.out.toStdString();
  }
  const Outcome refused = ctl({"gear", "7", "--json"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_TRUE(refused.out.isEmpty()) << "a refused command line is not a result";
}

// An empty list of writes is not checked for a successful run, since help and watch have none to
// compare; for a refused run the log has to be free of writes in any case.
struct PlacedCase {
  QStringList args;
  int status;
  QStringList written;  // by the fan, for status 0
  const char* says;     // on stdout for status 0 (if set), on stderr otherwise
};

// Options stand anywhere; numbers that start with a dash are arguments, not options.
TEST_F(CliTest, OptionsWorkBeforeAndAfterTheCommand) {
  // "-1" and "-20" have to be refused by the range check of the command and not as unknown
  // options, which the expected texts show. An option given twice is an error, not a case of the
  // last one winning.
  const PlacedCase cases[] = {
      {{"--safe", "gear", "1"}, 0, {"GEAR=1,GEAR=0,"}, nullptr},
      {{"gear", "--safe", "1"}, 0, {"GEAR=1,GEAR=0,"}, nullptr},
      {{"--path", "sim:/dev/hidraw-sim0", "pwm", "3", "60"}, 0, {"GSET3=60,"}, nullptr},
      {{"pwm", "3", "--path=sim:/dev/hidraw-sim0", "60"}, 0, {"GSET3=60,"}, nullptr},
      {{"--cycle", "60", "curve", "--group", "1", "set", "40", "40", "40", "40", "40", "40", "40",
        "40", "40", "40", "--safe"},
       0,
       {},
       nullptr},
      {{"--count", "2", "watch", "--json"}, 0, {}, "\"gear\""},
      {{"gear", "-1"}, 2, {}, "the gear must be a whole number, 0 to 4, not \"-1\""},
      {{"pwm", "2", "-20"}, 2, {}, "20 to 100 %"},
      {{"--serial", "VT2A01", "gear", "1", "--serial", "VT2A02"}, 2, {}, "--serial"},
      {{"status", "--safe"}, 2, {}, "status does not take --safe"},
      {{"--group", "2", "gear", "1"}, 2, {}, "gear does not take --group"},
      {{"watch", "--count", "2", "--count", "3"}, 2, {}, "--count is given more than once"},
      {{"curve"}, 2, {}, "curve reset"},
      {{"curve", "spin"}, 2, {}, "unknown command 'curve spin'"},
      {{"curve", "--help"}, 0, {}, "curve set [P1 ... P10]"},
      {{"help", "curve"}, 0, {}, "curve reset"},
      {{"help"}, 0, {}, "Usage: aeroluxctl [options] COMMAND [arguments]"},
      {{"gear", "--help"}, 0, {}, "Usage: aeroluxctl [options] gear N"},
  };
  for (const PlacedCase& c : cases) {
    SCOPED_TRACE(c.args.join(u' ').toStdString());
    const Outcome run = ctl(c.args);
    EXPECT_EQ(run.status, c.status) << run.err.toStdString();
    if (c.status == 0) {
      if (!c.written.isEmpty()) {
        EXPECT_EQ(run.writes(), c.written);
      }
      if (c.says) {
        EXPECT_TRUE(run.out.contains(c.says)) << run.out.toStdString();
      }
      if (c.args.contains("--cycle")) {
        // Ten points with a group of 1 make WIND_SUM=10, and the trailing --safe adds GEAR=0, to
        // each of these writes. Both options therefore took effect although one stands before the
        // command and the other after its arguments.
        EXPECT_EQ(run.writes().mid(0, 2),
                  QStringList({"WIND_SUM=10,GEAR=0,", "WIND_TIM=60,GEAR=0,"}));
      }
    } else {
      EXPECT_TRUE(run.err.contains(c.says)) << run.err.toStdString();
      EXPECT_TRUE(run.writes().isEmpty());
    }
  }
}

// Every option a help text offers is taken by that command (--help-all was offered and refused).
TEST_F(CliTest, EveryOptionAHelpOffersIsTaken) {
  // Matches an option line of the help: two spaces, perhaps a short form such as "-x, ", the long
  // name, and perhaps a value in angle brackets. The second capture shows whether the option takes
  // a value.
  static const QRegularExpression offered(QStringLiteral("^  (?:-\\w, )?(--[a-z-]+)( <\\w+>)?"),
                                          QRegularExpression::MultilineOption);
  const QStringList helps[] = {
      {},      {"list"},        {"status"},       {"watch"},         {"gear"},
      {"pwm"}, {"reset-gears"}, {"curve", "set"}, {"curve", "reset"}};
  for (const QStringList& command : helps) {
    SCOPED_TRACE(command.join(u' ').toStdString());
    const Outcome help = ctl(command + QStringList{"--help"});
    ASSERT_EQ(help.status, 0) << help.err.toStdString();
    int options = 0;
    for (const auto& match : offered.globalMatch(QString::fromUtf8(help.out))) {
      ++options;
      // An option with a value is passed as "--name=1", in one argument, so that the --help after
      // it cannot be taken for the value.
      const QString option = match.captured(1) + (match.captured(2).isEmpty() ? "" : "=1");
      SCOPED_TRACE(option.toStdString());
      // With --help after it, a known option only changes what the help is about.
      const Outcome run = ctl(command + QStringList{option, "--help"});
      EXPECT_EQ(run.status, 0) << run.err.toStdString();
    }
    // Keeps the loop from passing on nothing: if the layout of the help changed and the pattern no
    // longer matched, no option would be tried and no check would fail.
    EXPECT_GE(options, 3) << help.out.toStdString();
    EXPECT_FALSE(help.out.contains("--help-all"));
  }
}

// The man page's options are those --help lists, and the usage line names the program.
TEST_F(CliTest, HelpListsEveryOptionOfTheManPage) {
  QFile page(QStringLiteral(AEROLUX_CTL_MAN_PAGE));
  ASSERT_TRUE(page.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(page.readAll());
  // Takes what follows the OPTIONS heading and cuts it at the next section heading, so options
  // mentioned elsewhere on the page do not count.
  const QString options = text.section(QStringLiteral(".SH OPTIONS"), 1).section(".SH ", 0, 0);
  static const QRegularExpression item(QStringLiteral("^\\.TP\\n\\.B[IR]? (\\S+)"),
                                       QRegularExpression::MultilineOption);
  QStringList documented;
  for (const auto& match : item.globalMatch(options)) {
    // Takes the roff markup off the word: "\-\-json," becomes "--json", the form in which the help
    // prints it.
    documented << match.captured(1).remove(u'\\').remove(u'"').remove(u',');
  }
  ASSERT_GE(documented.size(), 6) << options.toStdString();

  const Outcome help = ctl({"--help"});
  ASSERT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.startsWith("Usage: aeroluxctl [options] COMMAND")) << help.out.toStdString();
  for (const QString& option : documented) {
    EXPECT_TRUE(QString::fromUtf8(help.out).contains(u' ' + option))
        << option.toStdString() << " is not in --help";
  }
}

// Standard output that cannot take the output is a failure; a reader that went away is not.
TEST_F(CliTest, AFailedWriteOfTheOutputIsAFailureWithItsCause) {
  if (!kPosix) GTEST_SKIP() << kPosixOnly << " (/dev/full)";
  // Help and version are output as well.
  const QStringList cases[] = {{"status"},         {"watch", "--csv", "--count", "3"},
                               {"list", "--json"}, {"gear", "2", "--json"},
                               {"--help"},         {"--version"},
                               {"gear", "--help"}, {"curve", "--help"}};
  for (const QStringList& args : cases) {
    SCOPED_TRACE(args.join(u' ').toStdString());
    process_ = std::make_unique<QProcess>();
    process_->setProcessEnvironment(simEnvironment());
    // Every write to /dev/full fails with "no space left on device", so even the shortest output
    // here meets the failure. The message is compared in full, which also rules out a second
    // report of it.
    process_->setStandardOutputFile(QStringLiteral("/dev/full"));
    process_->start(binDir() + QStringLiteral("/aeroluxctl"), args);
    const Outcome run = finish();
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "aeroluxctl: cannot write the output: No space left on device\n");
  }
}

// Started without standard output (`>&-`): what it would print fails with that cause, and nothing
// meant for standard output lands in a file the program opened later.
TEST_F(CliTest, AClosedStandardOutputIsSaidToBeClosed) {
  if (!kPosix) GTEST_SKIP() << kPosixOnly << " (>&-)";
  const struct {
    QStringList args;
    int status;
    const char* err;
  } cases[] = {
      {{"status"}, 1, "aeroluxctl: standard output is closed\n"},
      {{"--version"}, 1, "aeroluxctl: standard output is closed\n"},
      {{"gear", "2"}, 0, ""},  // prints nothing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.join(u' ').toStdString());
    QProcess shell;
    shell.setProcessEnvironment(simEnvironment());
    // In bash -c the first argument after the script is $0, here the program, and the rest are
    // "$@". exec replaces the shell, so the exit code and standard error are the program's own.
    shell.start(QStringLiteral("bash"),
                QStringList{"-c", "exec \"$0\" \"$@\" >&-", binDir() + "/aeroluxctl"} + c.args);
    ASSERT_TRUE(shell.waitForFinished(30000));
    EXPECT_EQ(shell.exitCode(), c.status);
    EXPECT_EQ(shell.readAllStandardError().toStdString(), c.err);
    QFile log(logPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray logged = log.readAll();
    // A newly opened file gets the lowest free descriptor. With standard output closed that can be
    // number 1, so a program that went on printing would write its sample into a file it had
    // opened later, such as this log.
    EXPECT_FALSE(logged.contains("gear Lv.")) << "a sample line in the simulator's log";
    // A command that prints nothing has nothing to fail at: it succeeds and the fan receives its
    // text.
    if (c.status == 0) {
      EXPECT_TRUE(logged.contains("text=\"GEAR=2,\"")) << logged.toStdString();
    }
  }
}

// recordEnd is how a whole record of that format ends: the CSV line break, the closing brace, or
// the ampere sign of the last value in the readable form.
struct FullFileCase {
  QStringList args;
  const char* recordEnd;
};

// A file that fills up (here a file size limit, as a full disk) ends with the last whole record.
TEST_F(CliTest, AFileThatFillsUpEndsOnAWholeRecord) {
  if (!kPosix) GTEST_SKIP() << kPosixOnly << " (ulimit -f)";
  const FullFileCase cases[] = {
      {{"watch", "--csv", "--count", "200"}, "\r\n"},
      {{"watch", "--json", "--count", "200"}, "}\n"},
      {{"watch", "--count", "200"}, "A\n"},
  };
  for (const FullFileCase& c : cases) {
    SCOPED_TRACE(c.args.join(u' ').toStdString());
    const QString out = dir_.filePath("out");
    QProcess shell;
    // Here $0 is the output file and "$@" the program with its arguments. Going past the size
    // limit raises SIGXFSZ, which by default kills the process; exit code 1 and the message show
    // that the program lives on to report the failed write and trim the file.
    shell.setProcessEnvironment(simEnvironment());
    // 2 KiB: a few dozen records, and the last of them cut by the limit.
    shell.start(QStringLiteral("bash"), QStringList{"-c", "ulimit -f 2; exec \"$@\" > \"$0\"", out,
                                                    binDir() + QStringLiteral("/aeroluxctl")} +
                                            c.args);
    ASSERT_TRUE(shell.waitForFinished(30000));
    EXPECT_EQ(shell.exitCode(), 1);
    EXPECT_EQ(shell.readAllStandardError(),
              "aeroluxctl: cannot write the output: File too large\n");
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    // The lower bound shows that trimming removed only the tail. The upper bound is the limit
    // itself, 2 * 1024 bytes.
    EXPECT_GT(written.size(), 1000);
    EXPECT_LE(written.size(), 2048);
    EXPECT_TRUE(written.endsWith(c.recordEnd)) << written.right(80).toStdString();
    if (c.args.contains("--json")) {
      // The text ends with a line break, so splitting yields an empty part after the last record.
      // Taking as many parts as there are line breaks leaves that one out, since it would not
      // parse.
      for (const QByteArray& line : written.split('\n').mid(0, written.count('\n'))) {
        EXPECT_FALSE(QJsonDocument::fromJson(line).isNull()) << line.toStdString();
      }
    }
  }
}

// Standard error sent to the same file (`> f 2>&1`): only the failed record's own part is cut,
// not the line that was written to the file after the last whole record.
TEST_F(CliTest, AFileThatFillsUpKeepsTheLinesOfStandardErrorInIt) {
  if (!kPosix) GTEST_SKIP() << kPosixOnly << " (ulimit -f)";
  const QString out = dir_.filePath("out");
  QProcess shell;
  // Standard error is redirected after standard output, so both share one open file and one write
  // position. The line on standard error thus lands right behind the records written before it.
  shell.start(QStringLiteral("bash"), {"-c", "ulimit -f 2; exec \"$1\" > \"$0\" 2>&1", out,
                                       binDir() + QStringLiteral("/cli_output_probe")});
  ASSERT_TRUE(shell.waitForFinished(30000));
  EXPECT_EQ(shell.exitCode(), 0) << "the probe saw its write fail";
  QFile file(out);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // Each record is 100 bytes. Twenty of them and the 25-byte line make 2025 bytes, within the
  // limit of 2048; one more record would need 2125 and so cannot fit whole.
  const QByteArray record = QByteArray(99, 'r') + '\n';
  EXPECT_EQ(file.readAll().toStdString(),
            (record.repeated(20) + "a line on standard error\n").toStdString());
}

// The completion with the two helpers it takes from bash-completion stood in for: fans only, the
// colon of a path kept, and one scan for Tabs in quick succession.
TEST_F(CliTest, BashCompletionOffersTheFansAndKeepsItsScan) {
  if (!kPosix) GTEST_SKIP() << kPosixOnly << " (bash)";
  // Stands in for the program on the completed command line: it notes each call in a file and then
  // becomes the real one, so the number of scans can be read off afterwards.
  const QString wrapper =
      file("ctl", QStringLiteral("#!/bin/sh\necho run >> \"%1\"\nexec \"%2\" \"$@\"\n")
                      .arg(dir_.filePath("runs"), binDir() + "/aeroluxctl")
                      .toUtf8());
  QFile::setPermissions(wrapper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  // tab imitates one press of the key: it builds the word array from its arguments and completes
  // the last one. For "tab x ctl --path sim:" there are 4 arguments, so the index is 4 - 2 = 2,
  // the word after --path. Its replies are printed on one line, which the checks below read by
  // position.
  const QString script = QStringLiteral(R"(
_init_completion() { words=("${COMP_WORDS[@]}"); cword=$COMP_CWORD; cur=${words[cword]}
  prev=${words[cword-1]}; split=false; }
__ltrim_colon_completions() { local p=${1%"${1##*:}"}; COMPREPLY=("${COMPREPLY[@]#"$p"}"); }
source "$1"
tab() { COMP_WORDS=("$2" "${@:3}"); COMP_CWORD=$(($# - 2)); COMPREPLY=(); _aeroluxctl
  echo "${COMPREPLY[*]}"; }
tab x "$2" --path sim:/dev/hidraw-sim
tab x "$2" --serial ""
tab x "$2" gear --safe ""
)");
  QProcess shell;
  // Set on the shell and inherited by the program it calls. The meter is in the script to show
  // that the completion leaves it out.
  shell.setProcessEnvironment(simEnvironment(QStringLiteral("fan count=2; meter")));
  shell.start(QStringLiteral("bash"),
              {"-c", script, "-", QStringLiteral(AEROLUX_CTL_COMPLETION), wrapper});
  ASSERT_TRUE(shell.waitForFinished(30000));
  EXPECT_TRUE(shell.readAllStandardError().isEmpty());
  const QStringList replies = QString::fromUtf8(shell.readAllStandardOutput()).split(u'\n');
  ASSERT_GE(replies.size(), 3);
  // The colon helper removes what the word already has up to its last colon, so the replies
  // continue after "sim:" instead of repeating it.
  EXPECT_EQ(replies[0], "/dev/hidraw-sim0 /dev/hidraw-sim1") << "after the word's own \"sim:\"";
  EXPECT_EQ(replies[1], "VT2A01 VT2A02");
  EXPECT_TRUE(replies[2].startsWith("0 1 2 3 4 --safe")) << replies[2].toStdString();
  QFile runs(dir_.filePath("runs"));
  ASSERT_TRUE(runs.open(QIODevice::ReadOnly));
  // The --path and --serial completions both need the list of fans, yet the program ran once;
  // completing a gear number did not run it either.
  EXPECT_EQ(runs.readAll(), "run\n") << "one scan for both";
}

TEST_F(CliTest, AMissingHidapiLibraryIsADeviceFailure) {
  process_ = std::make_unique<QProcess>();
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // Does not go through simEnvironment(), which would name a library that exists. The file named
  // here was never created, so loading has to fail on any system.
  env.insert(QStringLiteral("AEROLUX_HIDAPI"), dir_.filePath("libnothing.so"));
  process_->setProcessEnvironment(env);
  process_->start(binDir() + QStringLiteral("/aeroluxctl"), {"status"});
  const Outcome run = finish();
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.err.startsWith("aeroluxctl: cannot load hidapi")) << run.err.toStdString();
}

// profile apply against the simulated fan, with a profile folder of the test's own.
class CtlProfileApplyTest : public CliTest {
 protected:
  // configHome_ has to be set before the first ctl(), which reads it when building the
  // environment; otherwise the profiles would be saved in the caller's own folder. Night gets its
  // PWM values with gear 2 first, so that a test can tell whether they are sent in gear order. If
  // a save fails, the test body is not run.
  void SetUp() override {
    configHome_ = dir_.filePath(QStringLiteral("config"));
    const QString curve = file(QStringLiteral("rig.json"), R"({"version": 1,
      "points": [40, 55, 70, 60, 45, 35, 50, 65, 50, 40], "cycle_seconds": 60,
      "points_per_group": 2})");
    ASSERT_EQ(
        ctl({"profile", "save", "Night", "--gear", "2", "--pwm", "2=45", "--pwm", "1=30"}).status,
        0);
    ASSERT_EQ(ctl({"profile", "save", "Breeze", "--curve-file", curve, "--pwm", "1=35"}).status, 0);
    ASSERT_EQ(ctl({"profile", "save", "Wind", "--curve-file", curve}).status, 0);
  }
  // A run that loads no simulator (a refused command line) leaves no log of its own.
  Outcome apply(const QStringList& args, const QString& sim) {
    QFile::remove(logPath());
    return ctl(QStringList{"profile", "apply"} + args, sim);
  }
};

TEST_F(CtlProfileApplyTest, SendsThePwmValuesTheCurveThenTheGearAndWaitsForTelemetry) {
  const Outcome night = apply({"NIGHT"}, "fan");
  ASSERT_EQ(night.status, 0) << night.err.toStdString();
  // The values go out sorted by gear although gear 2 was saved first, and the selecting gear
  // command comes last, when its PWM is already set. The name is found whatever its case and
  // printed as it was saved.
  EXPECT_EQ(night.writes(), QStringList({"GSET1=30,", "GSET2=45,", "GEAR=2,"}));
  EXPECT_EQ(night.out, "Applied profile \"Night\" to the fan at sim:/dev/hidraw-sim0\n");
  EXPECT_TRUE(night.err.isEmpty()) << night.err.toStdString();
  EXPECT_TRUE(night.simSaw("close")) << "the fan is closed again";

  // A profile that runs the curve: the whole upload between the PWM and the gear, and no command
  // with "GEAR=0," appended: the fan's gear 0 is the profile's own, sent once, last.
  const Outcome breeze = apply({"breeze", "--json"}, "fan");
  ASSERT_EQ(breeze.status, 0) << breeze.err.toStdString();
  EXPECT_EQ(QJsonDocument::fromJson(breeze.out).object(),
            QJsonObject({{"command", "profile apply"}, {"name", "Breeze"}, {"ok", true}}));
  const QStringList sent = breeze.writes();
  // One PWM value, WIND_SUM and WIND_TIM, ten points times 2 samples, WIND_SAVE and the gear: 25
  // writes.
  ASSERT_EQ(sent.size(), 1 + 2 + 20 + 1 + 1) << sent.join(u' ').toStdString();
  EXPECT_EQ(sent.first(), "GSET1=35,");
  EXPECT_EQ(sent[1], "WIND_SUM=20,");
  EXPECT_EQ(sent[sent.size() - 2], "WIND_SAVE=0,");
  EXPECT_EQ(sent.last(), "GEAR=0,");
  // Counts the writes that contain a gear command anywhere, so one appended to an upload command
  // would show up as well.
  EXPECT_EQ(sent.filter(QStringLiteral("GEAR=")).size(), 1);

  const Outcome refused = apply({"Night", "--safe"}, "fan");
  EXPECT_EQ(refused.status, 2);
  EXPECT_TRUE(refused.err.contains("profile apply does not take --safe"))
      << refused.err.toStdString();
  EXPECT_TRUE(refused.writes().isEmpty());
}

// Whatever keeps a profile from holding is status 1 with the reason, and --json says it as well.
TEST_F(CtlProfileApplyTest, AnApplyThatFailsOrIsNotShownIsStatusOneWithTheReason) {
  // gearSent separates the two kinds of failure: when a write fails the gear is held back, whereas
  // when the fan merely does not confirm, the gear has already been sent. In the curve case 22 of
  // 23 commands are written because one of the 20 samples plus three framing commands fails.
  const struct {
    const char* name;
    const char* profile;
    const char* sim;
    const char* says;
    bool gearSent;
  } cases[] = {
      {"a failed write", "Night", "fan fail_writes=1",
       "profile \"Night\" was not applied to the fan at sim:/dev/hidraw-sim0: GSET1=30, failed: "
       "Failed to write 10 bytes",
       false},
      // WIND_SUM fails; the upload still ends with WIND_SAVE, as every upload does, and the gear
      // is never sent.
      {"a failed curve upload", "Wind", "fan fail_writes=1",
       "profile \"Wind\" was not applied to the fan at sim:/dev/hidraw-sim0: the curve upload "
       "(22 of 23 commands written) failed: Failed to write",
       false},
      // The fan's frames go on, but with a comma in its serial their gear is never a number.
      {"a gear the fan does not report", "Night", "fan sn=VT,X",
       "profile \"Night\" was not applied to the fan at sim:/dev/hidraw-sim0: the fan did not "
       "report gear 2 at 45 % within 3 s",
       true},
      {"a silent fan", "Wind", "fan rate=0",
       "the fan did not report no gear (the curve) within 3 s", true},
      {"no such profile", "Day", "fan", "no profile \"Day\" in ", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome run = apply({c.profile}, QString::fromLatin1(c.sim));
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.startsWith("aeroluxctl: ") && run.err.contains(c.says))
        << run.err.toStdString();
    // Without --json a failure is told on standard error alone, so that a script reading standard
    // output does not take it for a result.
    EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    // A failed write ends the apply: the gear is not sent after it.
    EXPECT_EQ(!run.writes().filter(QStringLiteral("GEAR=")).isEmpty(), c.gearSent)
        << run.writes().join(u' ').toStdString();

    // Runs the same case again as JSON against a newly started simulator, so a fault such as
    // fail_writes=1 strikes at the same place.
    const Outcome json = apply({c.profile, "--json"}, QString::fromLatin1(c.sim));
    EXPECT_EQ(json.status, 1);
    const QJsonObject object = QJsonDocument::fromJson(json.out).object();
    EXPECT_EQ(object.value("command").toString(), "profile apply");
    EXPECT_EQ(object.value("name").toString(), c.profile);
    EXPECT_EQ(object.value("ok"), QJsonValue(false));
    EXPECT_TRUE(object.value("error").toString().contains(QString::fromUtf8(c.says)))
        << json.out.toStdString();
  }
}

// A signal ends the apply after the write in flight: the gear is not sent, and the fan is let go.
TEST_F(CtlProfileApplyTest, ASignalStopsAnApplyBeforeItsGear) {
  if (!kPosix) GTEST_SKIP() << kPosixOnly << ": POSIX signals";
#if !defined(_WIN32)
  // Four PWM values and a gear make five commands, which leaves several still to send when the
  // signal follows the first.
  ASSERT_EQ(ctl({"profile", "save", "All", "--gear", "4", "--pwm", "1=30", "--pwm", "2=40", "--pwm",
                 "3=50", "--pwm", "4=60"})
                .status,
            0);
  // The saves above have run in this directory too; removing the log makes sure that a write found
  // in it belongs to the apply.
  QFile::remove(logPath());
  // Uses start() and not apply(), which would return only after the process had ended, too late to
  // send a signal.
  QProcess* ctlProcess = start({"profile", "apply", "All", "--json"}, "fan");
  QElapsedTimer waited;
  waited.start();
  auto written = [&] {
    QFile log(logPath());
    return log.open(QIODevice::ReadOnly) && log.readAll().contains(" write ");
  };
  while (!written() && ctlProcess->state() == QProcess::Running && waited.elapsed() < 20000)
    ctlProcess->waitForFinished(10);
  ASSERT_TRUE(written());
  ASSERT_EQ(::kill(pid_t(ctlProcess->processId()), SIGTERM), 0);
  const Outcome run = finish();
  EXPECT_EQ(run.status, 128 + SIGTERM) << run.err.toStdString();
  const QStringList writes = run.writes();
  ASSERT_FALSE(writes.isEmpty());
  // The gear is the last of the five commands, so its absence shows that the apply stopped early;
  // the PWM values sent before it remain in the log.
  EXPECT_TRUE(writes.filter(QStringLiteral("GEAR=")).isEmpty()) << writes.join(u' ').toStdString();
  EXPECT_TRUE(run.simSaw("close")) << "the fan is closed";
  // The count in the message comes from the simulator's log, so the program has to report exactly
  // what reached the fan, a write finished after the signal included.
  EXPECT_EQ(QString::fromUtf8(run.err),
            QStringLiteral("aeroluxctl: stopped by SIGTERM after %1 of 5 commands of profile "
                           "\"All\" sent to the fan at sim:/dev/hidraw-sim0: it was not applied\n")
                .arg(writes.size()));
  const QJsonObject result = QJsonDocument::fromJson(run.out).object();
  EXPECT_EQ(result.value("ok"), QJsonValue(false));
  EXPECT_EQ(result.value("stopped").toString(), "SIGTERM");
  EXPECT_EQ(result.value("sent").toInt(-1), writes.size());
  EXPECT_EQ(result.value("commands").toInt(-1), 5);
#endif
}

}  // namespace
}  // namespace aerolux::test
