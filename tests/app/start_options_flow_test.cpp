// The "At start" choices of the profiles sheet against the simulator, as the next run's start
// finds them: the console is made again over the same settings and profiles, as main makes it.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "app_fixture.h"
#include "clean_exit.h"
#include "console.h"
#include "login_start.h"
#include "remembered_settings.h"
#include "status_message.h"

namespace aerolux::test {
namespace {

using namespace std::chrono_literals;

Profile gearProfile(const QString& name, int gear, int pwm) {
  Profile profile;
  profile.name = name;
  profile.gear = gear;
  profile.gearPwm[size_t(gear - 1)] = pwm;
  return profile;
}

class StartOptionsFlowTest : public AppTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(config.isValid());
    // The profiles' folder and the login entry, on either platform (in Qt's test mode the config
    // folder is under HOME, whatever XDG_CONFIG_HOME says).
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "APPDATA"}) {
      kept.append({name, qgetenv(name)});
      qputenv(name, config.path().toLocal8Bit());
    }
    AppTest::SetUp();
    beginRun();
  }
  void TearDown() override {
    endRun();
    AppTest::TearDown();
    for (const auto& [name, value] : kept) qputenv(name, value);
  }

  void beginRun() {
    run = std::make_unique<CleanExit>(std::move(window));
    console = std::make_unique<Console>(*run);
    page = &run->window()->home();
  }
  void endRun() {
    if (console && state().device.isOpen()) runTask(DeviceHandle(state().device).close());
    console.reset();
    run.reset();
    spinFor(50ms);
  }
  // The next run over this run's settings and profiles, up to its start's own work.
  void restart() {
    endRun();
    window = std::make_unique<MainApp>();
    window->resize(MainApp::kDefaultSize);
    window->show();
    beginRun();
    EXPECT_EQ(console->start(QString()), QString());
  }

  StartOptionsGroup& startGroup() {
    console->openProfilesSheet();
    EXPECT_NE(console->sheet(), nullptr);
    return console->sheet()->startOptions();
  }
  void choose(const QString& text) {
    QComboBox& box = startGroup().profileBox();
    box.setFocus();
    // As a user walks the closed list with the keyboard: every step is a choice.
    const int wanted = box.findText(text);
    ASSERT_GE(wanted, 0) << text.toStdString();
    while (box.currentIndex() != wanted) {
      const int at = box.currentIndex();
      QTest::keyClick(&box, at < wanted ? Qt::Key_Down : Qt::Key_Up);
      ASSERT_NE(box.currentIndex(), at);
    }
    ASSERT_EQ(box.currentText(), text);
  }
  int openedFans() { return sim.openHandlesOf("VT2A01"); }

  QTemporaryDir config;
  QList<std::pair<const char*, QByteArray>> kept;
  std::unique_ptr<CleanExit> run;
  std::unique_ptr<Console> console;
};

TEST_F(StartOptionsFlowTest, WhatTheSheetChoosesIsWhatTheNextStartDoes) {
  console->profiles().save(gearProfile("Night", 2, 45));
  console->profiles().save(gearProfile("Day", 3, 60));
  chooseFan();

  // A first run: the last fan opens at start, no profile is applied.
  EXPECT_TRUE(startGroup().openLastFanBox().isChecked());
  EXPECT_EQ(startGroup().profileBox().currentText(), "None");
  choose("Night");
  EXPECT_EQ(startProfile(QSettings()), "Night");

  const qsizetype before = writes().size();
  restart();
  ASSERT_TRUE(spinUntil([&] { return writes().mid(before).contains("GEAR=2,"); }, 10s))
      << writes().mid(before).join(u' ').toStdString();
  EXPECT_EQ(writes().mid(before), (QStringList{"GSET2=45,", "GEAR=2,"}));
  EXPECT_EQ(openedFans(), 1);

  // The sheet of the next run shows the choice; a profile renamed there is still the start's.
  EXPECT_EQ(startGroup().profileBox().currentText(), "Night");
  ProfilesSheet& sheet = *console->sheet();
  sheet.select("Night");
  sheet.nameField().setText("Late");
  for (QPushButton* button : sheet.findChildren<QPushButton*>()) {
    if (button->text() == "Rename") button->click();
  }
  EXPECT_EQ(startProfile(QSettings()), "Late");
  EXPECT_EQ(startGroup().profileBox().currentText(), "Late");

  // One deleted outside the sheet stays the start's, shown as missing, until the user chooses.
  console->profiles().remove("Late");
  EXPECT_EQ(startProfile(QSettings()), "Late");
  EXPECT_EQ(startGroup().profileBox().currentText(), "Late (missing)");
  choose("None");
  QTest::keyClick(&startGroup().openLastFanBox(), Qt::Key_Space);
  EXPECT_FALSE(opensLastFan(QSettings()));
  EXPECT_EQ(startProfile(QSettings()), "");

  const qsizetype later = writes().size();
  restart();
  spinFor(2500ms);  // more than a scan for the earlier fan
  EXPECT_TRUE(state().device.isNull());
  EXPECT_EQ(openedFans(), 0);
  EXPECT_EQ(writes().mid(later), QStringList());
  EXPECT_FALSE(startGroup().openLastFanBox().isChecked());
  EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

TEST_F(StartOptionsFlowTest, StartAtLoginFromTheSheetIsWhatTheTrayShows) {
  LoginStart login(QCoreApplication::applicationFilePath());
  const auto off = qScopeGuard([&] { login.setOn(false); });
  const auto trayItem = [&](const QString& text) -> QAction& {
    for (QAction* action : console->tray().menu().actions()) {
      if (action->text() == text) return *action;
    }
    ADD_FAILURE() << text.toStdString();
    return *console->tray().menu().actions().first();
  };
  QAction& trayLogin = trayItem("Start at login");
  QAction& trayKeep = trayItem("Keep running when the window closes");
  QCheckBox& box = startGroup().startAtLoginBox();
  EXPECT_FALSE(box.isChecked());

  QTest::keyClick(&box, Qt::Key_Space);
  EXPECT_TRUE(login.isOn());
#if !defined(_WIN32)
  const QString autostart =
      QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/autostart";
  ASSERT_TRUE(autostart.startsWith(config.path())) << autostart.toStdString();
  QFile entry(autostart + "/aerolux.desktop");
  ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
  const QByteArray text = entry.readAll();
  EXPECT_TRUE(text.contains("Exec=" + login.command().toUtf8())) << text.toStdString();
  EXPECT_TRUE(text.contains("--background")) << text.toStdString();
  entry.close();
#endif
  EXPECT_TRUE(box.isChecked());
  EXPECT_TRUE(trayLogin.isChecked());

#if !defined(_WIN32)
  // Switched off by the desktop behind the console's back: both read it back as off.
  ASSERT_TRUE(entry.open(QIODevice::Append));
  entry.write("Hidden=true\n");
  entry.close();
  emit console->tray().menu().aboutToShow();
  EXPECT_FALSE(trayLogin.isChecked());
  EXPECT_FALSE(box.isChecked());
  QTest::keyClick(&box, Qt::Key_Space);
  EXPECT_TRUE(login.isOn()) << "turned on again, the entry is written afresh";
  EXPECT_TRUE(trayLogin.isChecked());
#endif

  // Turned off in the tray, the sheet follows.
  trayLogin.trigger();
  EXPECT_FALSE(login.isOn());
  EXPECT_FALSE(trayLogin.isChecked());
  EXPECT_FALSE(box.isChecked());

  // Without a tray the close box can do nothing; the tray's item still moves it.
  QCheckBox& keep = startGroup().keepRunningBox();
  EXPECT_FALSE(keep.isEnabled());
  EXPECT_TRUE(keep.isChecked());
  trayKeep.trigger();
  EXPECT_FALSE(keep.isChecked());
  EXPECT_FALSE(QSettings().value("tray/hideOnClose", true).toBool());

#if !defined(_WIN32)
  // A file where the autostart folder belongs: the failure is told, nothing shows as on.
  QFile blocker(autostart);
  QDir(autostart).removeRecursively();
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  QTest::keyClick(&box, Qt::Key_Space);
  EXPECT_FALSE(login.isOn());
  EXPECT_FALSE(box.isChecked());
  EXPECT_FALSE(trayLogin.isChecked());
  QStringList shown;
  for (StatusMessage* line : console->sheet()->findChildren<StatusMessage*>()) {
    shown << line->message();
  }
  EXPECT_TRUE(shown.join(u'\n').contains("Start at login was not changed: "))
      << shown.join(u'\n').toStdString();
  QFile::remove(blocker.fileName());
#endif
  EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

}  // namespace
}  // namespace aerolux::test
