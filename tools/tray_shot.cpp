// Puts the console's tray icon on the desktop it runs on, with live data from the device
// simulator and two profiles, and pops its menu up from the icon: for screenshots, and for the
// check that the icon appears in Windows' notification area (Wine's shell desktop).
//   aerolux_tray_shot <folder> [--menu-only]
// Once the icon is up it prints "tray available=1 visible=1 icon geometry=X,Y WxH" and waits until
// <folder>/icon.done exists (the icon's screenshot is taken); then it pops the menu up where that
// file says the icon is ("X Y"; Wine cannot tell Qt where its icons are, so the geometry above is
// empty there), prints "menu geometry=X,Y WxH" and waits for <folder>/menu.done. Each wait ends
// after a minute. With --menu-only it saves the menu as Qt draws it (<folder>/tray-menu.png) and
// ends, with or without a tray: a Linux panel draws the menu itself, in its own style. The
// console's settings and profiles are kept in a folder of its own, never the user's.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSettings>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <cstdio>

#include "clean_exit.h"
#include "console.h"
#include "error_reporting.h"
#include "hid_access.h"
#include "home_page.h"
#include "main_app.h"
#include "run_task.h"
#include "theme.h"
#include "unhandled_error.h"

using namespace std::chrono_literals;
using aerolux::test::spinFor;
using aerolux::test::spinUntil;

namespace {

void say(const char* what, const QRect& where) {
  std::printf("%s geometry=%d,%d %dx%d\n", what, where.x(), where.y(), where.width(),
              where.height());
  std::fflush(stdout);
}

bool waitFor(const QDir& folder, const char* file) {
  return spinUntil([&] { return QFileInfo::exists(folder.filePath(QString::fromUtf8(file))); },
                   60s);
}

}  // namespace

int main(int argc, char** argv) {
  // Before Qt reads them: the profiles' folder (APPDATA on Windows, XDG_CONFIG_HOME elsewhere).
  QTemporaryDir home;
  qputenv("APPDATA", QDir::toNativeSeparators(home.path()).toLocal8Bit());
  qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: aerolux_tray_shot <folder>\n");
    return 2;
  }
  const QDir out(QString::fromLocal8Bit(argv[1]));
  QApplication::setOrganizationName(QStringLiteral("aerolux"));
  QApplication::setApplicationName(QStringLiteral("aerolux"));
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  // Settings in a file of this run's own (the native format on Windows is the user's registry).
  QSettings::setDefaultFormat(QSettings::IniFormat);
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, home.path());
  aerolux::HidAccess::registerWith();
  aerolux::theme::installTheme(app);

  aerolux::CleanExit run(std::make_unique<aerolux::MainApp>());
  aerolux::installErrorReporting(
      [](const QString& message) { std::fprintf(stderr, "error: %s\n", qPrintable(message)); });
  aerolux::Console console(run);
  aerolux::Profile day;
  day.name = QStringLiteral("Day");
  day.gear = 3;
  day.gearPwm[2] = 70;
  aerolux::Profile night;
  night.name = QStringLiteral("Night");
  night.gear = 1;
  night.gearPwm[0] = 30;
  console.profiles().save(day);
  console.profiles().save(night);

  aerolux::HomePage& page = run.window()->home();
  for (const aerolux::DeviceHandle& device : aerolux::test::runTask(aerolux::listDevices())) {
    if (device.productString() == QStringLiteral("Ventaro")) {
      page.applyDeviceChoice(aerolux::DeviceEntry{device, QStringLiteral("VT2A01"), std::nullopt});
      break;
    }
  }
  if (!spinUntil([&] { return !page.state().samples.isEmpty(); }, 20s)) {
    std::fprintf(stderr, "the simulated fan sent no telemetry\n");
    return 1;
  }
  console.applyProfile(night.name);
  if (!spinUntil([&] { return console.activeProfile() == night.name; }, 30s)) {
    std::fprintf(stderr, "the profile was not applied\n");
    return 1;
  }
  if (app.arguments().contains(QStringLiteral("--menu-only"))) {
    // The header follows the samples (its battery voltage).
    spinFor(2s);
    QMenu& menu = console.tray().menu();
    menu.ensurePolished();
    menu.adjustSize();
    const QString path = out.filePath(QStringLiteral("tray-menu.png"));
    const bool saved = menu.grab().save(path);
    std::fprintf(stderr, "%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
    return saved ? 0 : 1;
  }
  if (!spinUntil([&] { return console.tray().visible(); }, 60s)) {
    std::printf("tray available=%d visible=0\n", int(QSystemTrayIcon::isSystemTrayAvailable()));
    return 1;
  }
  // The tooltip and the menu follow the samples at their own pace.
  spinFor(2s);
  std::printf("tray available=%d visible=%d ", int(QSystemTrayIcon::isSystemTrayAvailable()),
              int(console.tray().visible()));
  const QRect icon = console.tray().icon()->geometry();
  say("icon", icon);
  if (!waitFor(out, "icon.done")) return 1;

  QPoint at = icon.center();
  QFile told(out.filePath(QStringLiteral("icon.done")));
  if (told.open(QIODevice::ReadOnly)) {
    const QList<QByteArray> xy = told.readAll().simplified().split(' ');
    if (xy.size() == 2) at = QPoint(xy[0].toInt(), xy[1].toInt());
  }
  QMenu& menu = console.tray().menu();
  menu.popup(at);
  spinUntil([&] { return menu.isVisible(); }, 10s);
  spinFor(500ms);
  say("menu", menu.geometry());
  if (!waitFor(out, "menu.done")) return 1;
  menu.close();
  aerolux::setUnhandledErrorHandler({});
  return 0;
}
