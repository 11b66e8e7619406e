// Renders the console's screens with live data from the device simulator to PNG files:
//   aerolux_screenshot <output folder> [<width>x<height>]
// The size is the window's (the default size unless given): a small one shows the scrolled body.
// Run it through scripts/screenshot, which points AEROLUX_HIDAPI at the simulator. With
// QT_SCALE_FACTOR=2 it shows how the window looks on a high-density screen.

#include <QApplication>
#include <QDir>
#include <QLocale>
#include <QSettings>
#include <QTemporaryDir>
#include <cstdio>

#include "curve_file_work.h"
#include "curve_page.h"
#include "device_dialog.h"
#include "error_reporting.h"
#include "hid_access.h"
#include "home_page.h"
#include "main_app.h"
#include "main_view.h"
#include "profile_file.h"
#include "profile_store.h"
#include "profiles_sheet.h"
#include "rules_editor.h"
#include "run_task.h"
#include "shared_library.h"
#include "snackbar.h"
#include "theme.h"
#include "unhandled_error.h"

using namespace std::chrono_literals;
using aerolux::test::spinFor;
using aerolux::test::spinUntil;

namespace {

// Answers the recording's save dialog with a file in a throw-away folder.
class FixedChooser : public aerolux::FileChooser {
 public:
  explicit FixedChooser(QString path) : path_(std::move(path)) {}
  void choose(QWidget*, const Request&, std::function<void(const QString&)> done) override {
    done(path_);
  }

 private:
  QString path_;
};

bool save(QWidget* widget, const QString& path) {
  const bool ok = widget->grab().save(path);
  std::fprintf(stderr, "%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
  return ok;
}

// Gives the simulator (the library the console loaded) another bus.
bool resetSimulator(const char* config) {
  // Opening the file the console loaded gives the same, already loaded, library.
  const auto sim = aerolux::SharedLibrary::open(
      std::filesystem::path(qEnvironmentVariable("AEROLUX_HIDAPI").toStdU16String()), nullptr);
  auto reset =
      sim ? reinterpret_cast<int (*)(const char*)>(sim->symbol("aerolux_sim_reset", nullptr))
          : nullptr;
  return reset && reset(config) == 0;
}

// Opens the device dialog, waits until `ready` holds for its discovery and saves it.
template <typename Ready>
bool shootDialog(aerolux::MainApp& window, const QString& path, Ready ready) {
  window.home().openDeviceDialog();
  aerolux::MyDialog* dialog = nullptr;
  spinUntil([&] { return (dialog = window.findChild<aerolux::MyDialog*>()) != nullptr; });
  if (!dialog || !spinUntil([&] { return ready(dialog->discovery()); }, 8s)) {
    std::fprintf(stderr, "the dialog did not reach the state of %s\n", qPrintable(path));
    return false;
  }
  spinFor(100ms);
  const bool ok = save(dialog, path);
  dialog->reject();
  spinFor(100ms);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  // The pictures show a first run at the default size, whatever the user's own settings hold.
  QTemporaryDir settingsDir;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
  const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
  aerolux::HidAccess::registerWith();
  aerolux::theme::installTheme(app);
  QSize size = aerolux::MainApp::kDefaultSize;  // as on a usual screen, not the offscreen one
  if (argc > 2) {
    const QStringList parts = QString::fromLocal8Bit(argv[2]).split(QLatin1Char('x'));
    if (parts.size() == 2) size = QSize(parts[0].toInt(), parts[1].toInt());
    if (!size.isValid() || size.isEmpty()) {
      std::fprintf(stderr, "the size is <width>x<height>, for example 1024x600\n");
      return 2;
    }
  }
  aerolux::MainApp window;
  // The offscreen screen is small: the window's minimum is the one for a screen of its size.
  window.setMinimumSize(aerolux::MainApp::minimumSizeFor(size));
  aerolux::installErrorReporting(
      [&window](const QString& message) { window.home().showError(message); });
  window.resize(size);
  window.show();
  aerolux::HomePage& page = window.home();
  bool ok = true;
  spinFor(300ms);
  ok &= save(&window, out.filePath("start.png"));

  page.openDeviceDialog();
  aerolux::MyDialog* dialog = nullptr;
  spinUntil([&] { return (dialog = window.findChild<aerolux::MyDialog*>()) != nullptr; });
  if (!dialog || !spinUntil([&] { return dialog->discovery().entries().size() >= 3; }, 8s)) {
    std::fprintf(stderr, "the simulator's devices were not identified\n");
    return 1;
  }
  spinFor(100ms);
  ok &= save(dialog, out.filePath("dialog.png"));
  std::optional<aerolux::DeviceEntry> fan;
  for (const auto& entry : dialog->discovery().entries()) {
    if (entry.isFan()) fan = entry;
  }
  dialog->reject();
  page.applyDeviceChoice(fan);

  // A few commands for the log, then enough telemetry for the chart.
  page.tapGear(1);
  spinUntil([&] { return !page.state().busy; });
  emit page.view().pwmChanged(65);
  page.pressSet();
  spinUntil([&] { return !page.state().busy; });
  spinFor(8s);
  ok &= save(&window, out.filePath("main.png"));

  // A recording in progress: the card counts its rows.
  QTemporaryDir recordings;
  page.setFileChooser(
      std::make_unique<FixedChooser>(recordings.filePath(QStringLiteral("aerolux-VT2A01.csv"))));
  emit page.view().recordToggled(true);
  spinFor(3s);
  ok &= save(&window, out.filePath("recording.png"));
  emit page.view().recordToggled(false);

  emit page.view().pageSelected(1);
  spinFor(200ms);
  page.findChild<aerolux::CurvePage*>()->chart()->stepPoint(2, 4);
  page.findChild<aerolux::CurvePage*>()->chart()->stepPoint(3, 6);
  page.findChild<aerolux::CurvePage*>()->chart()->stepPoint(4, 3);
  page.findChild<aerolux::CurvePage*>()->chart()->stepPoint(7, -2);
  // Kept in a curve file: the file row shows its name.
  page.setFileChooser(
      std::make_unique<FixedChooser>(recordings.filePath(QStringLiteral("natural-wind.json"))));
  emit page.findChild<aerolux::CurvePage*>()->saveCurveFilePressed();
  // Taken once the notice of the save has faded: the picture shows the page, not a temporary path.
  spinUntil([&] { return !window.findChild<aerolux::Snackbar*>()->isVisible(); }, 10s);
  ok &= save(&window, out.filePath("curve.png"));

  // The profiles sheet over the window, with one file that cannot be used.
  {
    QTemporaryDir folder;
    aerolux::ProfileStore store(folder.path());
    aerolux::Profile night;
    night.name = QStringLiteral("Night");
    night.gear = 1;
    night.gearPwm[0] = 30;
    night.gearPwm[1] = 45;
    store.save(night);
    store.save(aerolux::profileFromCurve(aerolux::CurveFileWork::curveOf(page.store()),
                                         QStringLiteral("Breeze")));
    QFile broken(folder.filePath(QStringLiteral("desk.json")));
    if (broken.open(QIODevice::WriteOnly))
      broken.write(R"({"version": 1, "name": "Desk", "gear": 7})");
    broken.close();
    store.reload();
    page.view().setActiveProfile(QStringLiteral("Breeze"), false);
    aerolux::ProfilesSheet sheet(&window);
    aerolux::ProfilesSheetState shown{store.entries(), QStringLiteral("Breeze"), false, true};
    shown.start = {true, QStringLiteral("Night")};
    sheet.render(shown);
    sheet.open();
    spinFor(300ms);
    ok &= save(&sheet, out.filePath("profiles.png"));
    // The same sheet with rules: one of them names the file that cannot be used.
    aerolux::ProfilesSheetState withRules{store.entries(), QStringLiteral("Breeze"), false, true};
    withRules.start = shown.start;
    withRules.rules.rules = {
        aerolux::Rule{QStringLiteral("Night"),
                      aerolux::TimeWindow{0x1f, QTime(22, 0), QTime(7, 0)}},
        aerolux::Rule{QStringLiteral("Desk"),
                      aerolux::ComputerPowerIs{aerolux::ComputerPowerIs::Source::Ac}},
        aerolux::Rule{QStringLiteral("Night"), aerolux::FanBatteryBelow{3.5}},
        aerolux::Rule{QStringLiteral("Breeze"),
                      aerolux::FanSupply{aerolux::FanSupply::Source::Usb}},
    };
    using State = aerolux::RuleStanding::State;
    withRules.ruleStandings = {
        {State::DoesNotHold}, {State::Broken}, {State::DoesNotHold}, {State::Holds}};
    sheet.render(withRules);
    sheet.rulesEditor().selectRule(0);
    spinFor(300ms);
    ok &= save(&sheet, out.filePath("rules.png"));
    sheet.close();
    ok &= save(&window, out.filePath("curve-profile.png"));
    // A gear changed by hand after a rule's switch: the rules wait, and the rail offers them back.
    page.view().setActiveProfile(QStringLiteral("Night"), true);
    page.view().setRulesPaused(true);
    page.showStatus(QStringLiteral("Switched by a rule: Night — 22:00 to 07:00"));
    spinFor(300ms);
    ok &= save(&window, out.filePath("rules-paused.png"));
    page.view().setRulesPaused(false);
  }

  // The first run before the udev rule is installed: every device is there, none can be opened.
  if (resetSimulator("fan denied; meter denied; meter denied; device denied")) {
    ok &= shootDialog(window, out.filePath("dialog-no-access.png"),
                      [](const aerolux::Discovery& d) { return d.unopened().size() == 4; });
    // The same fan chosen all the same (it was identified before the rule went away).
    const auto devices = aerolux::test::runTask(aerolux::listDevices());
    if (!devices.isEmpty()) {
      page.applyDeviceChoice(aerolux::DeviceEntry{devices.first(), QStringLiteral("VT2A01"), {}});
      spinFor(500ms);
      ok &= save(&window, out.filePath("main-no-access.png"));
    }
  }
  if (resetSimulator("fan unplugged")) {
    ok &= shootDialog(window, out.filePath("dialog-empty.png"),
                      [](const aerolux::Discovery& d) { return d.foundNothing(); });
  }
  aerolux::setUnhandledErrorHandler({});
  return ok ? 0 : 1;
}
