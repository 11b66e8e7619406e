#include "clean_exit.h"

#include <QDialog>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <csignal>
#include <set>
#include <sstream>

#include "app_fixture.h"
#include "profile_apply.h"
#include "remembered_settings.h"
#include "scripted_chooser.h"
#include "signal_bridge.h"
#include "steady_wait.h"
#include "test_platform.h"

namespace aerolux::test {
namespace {

using namespace std::chrono_literals;

// The window as main runs it: its end in the hands of CleanExit, a fan chosen and a recording
// running, the window at a size of its own and a curve edit still waiting to be remembered.
class CleanExitTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    ASSERT_TRUE(dir.isValid());
    chooser = ScriptedChooser::installOn(*page);
    run = std::make_unique<CleanExit>(std::move(window));
    chooseFan();
    chooser->answers = {file()};
    QToolButton* record = nullptr;
    for (auto* button : run->window()->findChildren<QToolButton*>()) {
      if (button->accessibleName() == QStringLiteral("Record")) record = button;
    }
    ASSERT_NE(record, nullptr);
    QTest::mouseClick(record, Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return state().recordingRows >= 3; }, 5s));

    run->window()->resize(size);
    page->editTimeCycle(QStringLiteral("42"));
    ASSERT_EQ(state().timeCycle, 42);
  }

  void TearDown() override {
    run.reset();
    AppTest::TearDown();
  }

  // What the next start finds.
  std::optional<CurveFile> curve() const { return rememberedCurve(QSettings()); }
  std::optional<WindowPlacement> placement() const { return rememberedPlacement(QSettings()); }

  QString file() const { return dir.filePath(QStringLiteral("rec.csv")); }
  QByteArray recorded() const {
    QFile f(file());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  // Runs the application's loop as main does, until whatever ends it; false when nothing did.
  bool runLoop() {
    bool timedOut = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
      timedOut = true;
      QCoreApplication::quit();
    });
    guard.start(30s);
    QApplication::exec();
    return !timedOut;
  }

  QTemporaryDir dir;
  ScriptedChooser* chooser = nullptr;
  std::unique_ptr<CleanExit> run;
  const QSize size = MainApp::kMinimumSize + QSize(12, 8);
  int expectedCycle = 42;
};

// How the program is asked to end: the window's close button, or a signal.
class EveryWayOfEnding : public CleanExitTest, public ::testing::WithParamInterface<const char*> {
 protected:
  // Asks; false when this platform has no such way.
  bool ask(const std::string& way) {
    if (way == "CloseButton") {
      QTimer::singleShot(0, run->window(), &QWidget::close);
      return true;
    }
#if defined(_WIN32)
    return false;
#else
    // The device dialog, window-modal, in front of the window as a logout finds it.
    if (way == "SIGTERMWithTheDeviceDialogOpen") {
      page->openDeviceDialog();
      const bool shown = spinUntil(
          [&] {
            auto* dialog = run->window()->findChild<QDialog*>();
            return dialog && dialog->isVisible();
          },
          5s);
      EXPECT_TRUE(shown) << "no dialog";
      // The wait may have outlasted the half second: the edit that the end must keep is made now.
      page->editTimeCycle(QStringLiteral("43"));
      expectedCycle = 43;
    }
    const int signal = way.starts_with("SIGTERM") ? SIGTERM : way == "SIGINT" ? SIGINT : SIGHUP;
    struct sigaction current {};
    sigaction(signal, nullptr, &current);
    if (current.sa_handler == SIG_IGN) return false;  // nohup: the program leaves it ignored
    return std::raise(signal) == 0;
#endif
  }
};

// The edit is younger than the half second after which it would be remembered anyway: only the
// end itself writes it.
TEST_P(EveryWayOfEnding, KeepsTheCurveTheWindowAndTheRecording) {
  ASSERT_NE(curve().value_or(CurveFile{}).cycleSeconds, 42) << "remembered before the end";
  const qint64 rowsBefore = state().recordingRows;
  if (!ask(GetParam())) GTEST_SKIP() << "POSIX signals (this run has none, or ignores this one)";
  ASSERT_TRUE(runLoop()) << "the program did not end";

  EXPECT_EQ(run->window(), nullptr) << "the window is gone";
  ASSERT_TRUE(curve().has_value());
  EXPECT_EQ(curve()->cycleSeconds, expectedCycle);
  ASSERT_TRUE(placement().has_value());
  EXPECT_EQ(placement()->size, size);
  const QByteArray text = recorded();
  EXPECT_TRUE(text.startsWith("timestamp,")) << text.left(40).toStdString();
  EXPECT_TRUE(text.endsWith("\r\n")) << "the file ends inside a row";
  EXPECT_GE(text.count('\n'), 1 + rowsBefore);
}

INSTANTIATE_TEST_SUITE_P(CleanExit, EveryWayOfEnding,
                         ::testing::Values("CloseButton", "SIGTERM", "SIGINT", "SIGHUP",
                                           "SIGTERMWithTheDeviceDialogOpen"),
                         [](const auto& info) { return std::string(info.param); });

struct Release {
  const char* name;
  const char* stack;  // the simulator's configuration
  enum class Unplug { No, JustBeforeTheEnd, AndNoticed } unplug;
  friend void PrintTo(const Release& release, std::ostream* out) { *out << release.name; }
};

// What the device library is left with once the window ended: no handle open, the fan closed
// after the last thing read or written, and hid_exit the last call. On the libusb back end only
// the close gives the fan back to the kernel's driver, whose hidraw node other programs use.
class ReleasesTheFan : public CleanExitTest, public ::testing::WithParamInterface<Release> {
 protected:
  void SetUp() override {
    simConfig = GetParam().stack;
    CleanExitTest::SetUp();
  }

  // The simulator's log of hidapi calls, each as "<event> <details>".
  std::vector<std::string> hidapiCalls() {
    static const std::set<std::string> kCalls{"init",  "enumerate", "open", "nonblock",
                                              "write", "close",     "exit"};
    std::vector<std::string> calls;
    std::istringstream log(sim.logText());
    for (std::string line; std::getline(log, line);) {
      const std::string rest = line.substr(line.find(' ') + 1);
      if (kCalls.contains(rest.substr(0, rest.find(' ')))) calls.push_back(rest);
    }
    return calls;
  }
};

TEST_P(ReleasesTheFan, ClosesTheFanAndShutsHidapiDownLast) {
  ASSERT_EQ(sim.openHandlesOf("VT2A01"), 1);
  if (GetParam().unplug != Release::Unplug::No) {
    ASSERT_EQ(sim.unplug("VT2A01"), 0);
  }
  if (GetParam().unplug == Release::Unplug::AndNoticed) {
    ASSERT_TRUE(spinUntil([&] { return state().waitingForFan; }, 5s));
  }
  const qsizetype errorsBefore = errors.size();
  if (GetParam().unplug == Release::Unplug::JustBeforeTheEnd) {
    run->end();  // before the reader can notice
  } else {
    QTimer::singleShot(0, run->window(), &QWidget::close);
    ASSERT_TRUE(runLoop()) << "the program did not end";
  }

  EXPECT_EQ(sim.openHandles(), 0);
  EXPECT_EQ(sim.misuseCount(), 0) << sim.logText();
  const auto calls = hidapiCalls();
  ASSERT_FALSE(calls.empty());
  EXPECT_TRUE(calls.back().starts_with("exit ")) << calls.back();
  // Where the fan was last opened and last closed, counted from the end of the log.
  const auto lastOf = [&](const std::string& event) {
    const auto found = std::find_if(calls.rbegin(), calls.rend(), [&](const std::string& call) {
      return call.starts_with(event + ' ') && call.find("sn=\"VT2A01\"") != std::string::npos;
    });
    return std::distance(calls.rbegin(), found);
  };
  ASSERT_LT(lastOf("close"), qsizetype(calls.size())) << "the fan was never closed";
  EXPECT_LT(lastOf("close"), lastOf("open")) << "the fan's last open was not followed by a close";
  // A fan that is gone is no error of the end.
  EXPECT_EQ(errors.mid(errorsBefore), QStringList());
}

INSTANTIATE_TEST_SUITE_P(CleanExit, ReleasesTheFan,
                         ::testing::Values(Release{"Hidraw", "", Release::Unplug::No},
                                           Release{"Libusb", "stack=libusb", Release::Unplug::No},
                                           Release{"LibusbUnpluggedJustBefore", "stack=libusb",
                                                   Release::Unplug::JustBeforeTheEnd},
                                           Release{"LibusbUnpluggedAndWaitedFor", "stack=libusb",
                                                   Release::Unplug::AndNoticed}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CleanExitTest, ASecondWayOfEndingFindsNothingLeftToDo) {
  run->end();
  ASSERT_EQ(run->window(), nullptr);
  const QByteArray text = recorded();
  QSettings().clear();
  run->end();
  run->keepForSessionEnd();
  EXPECT_FALSE(curve().has_value());
  EXPECT_FALSE(placement().has_value());
  EXPECT_EQ(recorded(), text);
}

// Before a logoff the session manager asks for the data; the logoff may still be cancelled.
TEST_F(CleanExitTest, TheSessionsEndKeepsTheCurveAndTheWindowAndGoesOn) {
  run->keepForSessionEnd();
  ASSERT_TRUE(curve().has_value());
  EXPECT_EQ(curve()->cycleSeconds, 42);
  ASSERT_TRUE(placement().has_value());
  EXPECT_EQ(placement()->size, size);
  ASSERT_NE(run->window(), nullptr);
  EXPECT_TRUE(run->window()->isVisible());
  EXPECT_TRUE(page->recorder().isRecording());
  const qint64 rows = state().recordingRows;
  EXPECT_TRUE(spinUntil([&] { return state().recordingRows > rows; }, 5s));
}

// Work still in flight when the run ends, the upload half sent: it ends where it is, in the end's
// own call, so that nothing of it stays suspended, nothing more reaches the fan and the fan is
// closed as at any other end.
enum class InFlight { CurveUpload, ProfileApplyAndAGearByHand };

class EndsTheWorkInFlight : public CleanExitTest, public ::testing::WithParamInterface<InFlight> {
 protected:
  void TearDown() override {
    run.reset();
    applier.reset();
    CleanExitTest::TearDown();
  }
  std::unique_ptr<ProfileApplier> applier;
};

TEST_P(EndsTheWorkInFlight, StopsItClosesTheFanAndTellsNothing) {
  std::unique_ptr<QSignalSpy> applies;
  if (GetParam() == InFlight::CurveUpload) {
    page->pressSetCurve();
  } else {
    applier = std::make_unique<ProfileApplier>(&page->store());
    page->setHandGate([this] { return applier->unitBoundary(); });
    applies = std::make_unique<QSignalSpy>(applier.get(), &ProfileApplier::finished);
    Profile profile;
    profile.name = QStringLiteral("Breeze");
    profile.gear = FanLimits::kNoGear;
    profile.gearPwm[0] = 35;
    profile.curve = CurveFile{};
    profile.curve->points = {40, 55, 70, 60, 45, 35, 50, 65, 50, 40};
    applier->apply(profile);
  }
  ASSERT_TRUE(
      spinUntil([&] { return writes().filter(QStringLiteral("WIND_SUM=")).size() == 1; }, 5s))
      << writes().join(u' ').toStdString();
  // Waits at the gate for the upload to end.
  if (applier) page->chooseGear(3);
  const qsizetype errorsBefore = errors.size();

  QTimer::singleShot(0, [] { QCoreApplication::quit(); });
  ASSERT_TRUE(runLoop()) << "the program did not end";
  const QStringList writtenBefore = writes();
  EXPECT_EQ(pendingWaits(), 0) << "work left suspended";
  EXPECT_EQ(sim.openHandles(), 0);
  EXPECT_EQ(sim.misuseCount(), 0) << sim.logText();
  // Whatever might still have run on had a loop step to do it in.
  spinFor(400ms);
  EXPECT_EQ(writes(), writtenBefore);
  EXPECT_TRUE(writes().filter(QStringLiteral("WIND_SAVE=")).isEmpty()) << "the upload went on";
  EXPECT_EQ(errors.mid(errorsBefore), QStringList());
  if (applier) {
    EXPECT_FALSE(applier->running());
    EXPECT_EQ(applies->size(), 0) << "an apply the end stopped is told by nobody";
  }
}

INSTANTIATE_TEST_SUITE_P(CleanExit, EndsTheWorkInFlight,
                         ::testing::Values(InFlight::CurveUpload,
                                           InFlight::ProfileApplyAndAGearByHand),
                         [](const auto& info) {
                           return info.param == InFlight::CurveUpload
                                      ? std::string("CurveUpload")
                                      : std::string("ProfileApplyAndAGearByHand");
                         });

}  // namespace
}  // namespace aerolux::test
