// The "At start" choices of the profiles sheet against the simulator, as the next run's start
// finds them: the console is made again over the same settings and profiles, as main makes it.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include "app_fixture.h"
#include "clean_exit.h"
#include "console.h"
#include "remembered_settings.h"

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
    // The profiles' folder, on either platform.
    for (const char* name : {"XDG_CONFIG_HOME", "APPDATA"}) {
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

}  // namespace
}  // namespace aerolux::test
