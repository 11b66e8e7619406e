#include "profiles_sheet.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace aerolux {
namespace {

ProfileEntry entry(const QString& name, int gear, bool withCurve = false) {
  Profile profile;
  profile.name = name;
  profile.gear = gear;
  profile.gearPwm[1] = 45;
  if (withCurve || gear == 0) {
    CurveFile curve;
    curve.points = {40, 55, 70, 60, 45, 35, 50, 65, 50, 40};
    curve.cycleSeconds = 60;
    profile.curve = curve;
  }
  return {QStringLiteral("/p/%1.json").arg(name.toLower()), profile, {}};
}

QPushButton* button(ProfilesSheet& sheet, const QString& text) {
  for (QPushButton* b : sheet.findChildren<QPushButton*>()) {
    if (b->text() == text) return b;
  }
  return nullptr;
}

TEST(ProfilesSheetTest, ListsProfilesAndBrokenFilesAndAsksForWhatIsSelected) {
  ProfilesSheet sheet;
  ProfilesSheetState state;
  state.entries = {entry("Day", 3), entry("Night", 0),
                   ProfileEntry{"/p/x.json", std::nullopt, "/p/x.json: gear: 9 is not ..."}};
  state.active = "Night";
  state.fanReady = true;
  sheet.render(state);

  auto* list = sheet.findChild<QListWidget*>();
  ASSERT_EQ(list->count(), 3);
  EXPECT_EQ(list->item(0)->data(Qt::AccessibleTextRole).toString(), "Day");
  EXPECT_EQ(list->item(1)->data(Qt::AccessibleTextRole).toString(), "Night  (active)");
  EXPECT_EQ(list->item(1)->data(Qt::AccessibleDescriptionRole).toString(),
            QStringLiteral("Natural wind, 60 s \u00b7 PWM 2=45"));
  EXPECT_TRUE(list->item(2)
                  ->data(Qt::AccessibleDescriptionRole)
                  .toString()
                  .startsWith("Cannot be used: gear: 9"));
  // The active profile is selected at first.
  EXPECT_EQ(sheet.selectedName(), "Night");
  EXPECT_EQ(sheet.nameField().text(), "Night");

  QSignalSpy applied(&sheet, &ProfilesSheet::applyRequested);
  QSignalSpy renamed(&sheet, &ProfilesSheet::renameRequested);
  QSignalSpy saved(&sheet, &ProfilesSheet::saveCurrentRequested);
  button(sheet, "Apply")->click();
  ASSERT_EQ(applied.count(), 1);
  EXPECT_EQ(applied.at(0).at(0).toString(), "Night");
  EXPECT_FALSE(button(sheet, "Rename")->isEnabled());  // the same name
  sheet.nameField().setText("Late");
  button(sheet, "Rename")->click();
  ASSERT_EQ(renamed.count(), 1);
  EXPECT_EQ(renamed.at(0).at(1).toString(), "Late");
  button(sheet, "Save current as...")->click();
  ASSERT_EQ(saved.count(), 1);
  EXPECT_EQ(saved.at(0).at(0).toString(), "Late");

  // A broken file can be neither applied nor deleted from here.
  list->setCurrentRow(2);
  EXPECT_EQ(sheet.selectedName(), "");
  EXPECT_FALSE(button(sheet, "Apply")->isEnabled());
  EXPECT_FALSE(button(sheet, "Delete")->isEnabled());

  // Without a fan, nothing that needs one.
  state.fanReady = false;
  sheet.render(state);
  list->setCurrentRow(0);
  EXPECT_FALSE(button(sheet, "Apply")->isEnabled());
  EXPECT_FALSE(button(sheet, "Save current as...")->isEnabled());
  EXPECT_TRUE(button(sheet, "Delete")->isEnabled());
}

QStringList itemTexts(const QComboBox& box) {
  QStringList texts;
  for (int i = 0; i < box.count(); ++i) texts << box.itemText(i);
  return texts;
}

// The start group lists the profiles that can be applied, selects the start profile in any case,
// and keeps one that is gone as a choice of its own rather than falling back to None.
TEST(ProfilesSheetTest, TheStartGroupShowsTheStartProfileEvenWhenItIsGone) {
  const struct {
    const char* name;
    StartOptions start;
    QStringList items;
    QString current;
    bool missing;
  } cases[] = {
      {"nothing at start", {false, ""}, {"None", "Day", "Night"}, "None", false},
      {"a profile", {true, "Night"}, {"None", "Day", "Night"}, "Night", false},
      {"named in another case", {true, "nIGHT"}, {"None", "Day", "Night"}, "Night", false},
      {"a profile that is gone",
       {true, "Evening"},
       {"None", "Day", "Night", "Evening (missing)"},
       "Evening (missing)",
       true},
  };
  ProfilesSheet sheet;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProfilesSheetState state;
    // A broken file is no profile to apply at start.
    state.entries = {entry("Day", 3), entry("Night", 0),
                     ProfileEntry{"/p/x.json", std::nullopt, "/p/x.json: gear: 9 is not ..."}};
    state.start = c.start;
    QSignalSpy edits(&sheet, &ProfilesSheet::startOptionsEdited);
    sheet.render(state);
    EXPECT_EQ(edits.count(), 0) << "a render is not an edit";
    QComboBox& box = sheet.startOptions().profileBox();
    EXPECT_EQ(itemTexts(box), c.items);
    EXPECT_EQ(box.currentText(), c.current);
    EXPECT_EQ(sheet.startOptions().openLastFanBox().isChecked(), c.start.openLastFan);
    EXPECT_EQ(box.accessibleDescription().contains("There is no profile \"Evening\""), c.missing);
    // What a screen reader is told of the choice.
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(&box);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->role(), QAccessible::ComboBox);
    EXPECT_EQ(read->text(QAccessible::Value), c.current);
    // On Linux Qt names a closed list by its choice and points at the label that says what it is.
    QStringList labels;
    for (const auto& [other, relation] : read->relations(QAccessible::Label)) {
      labels << other->text(QAccessible::Name);
    }
    EXPECT_TRUE(labels.contains("Apply a profile")) << labels.join(", ").toStdString();
  }
}

TEST(ProfilesSheetTest, EachChangeInTheStartGroupIsTheWholeNewStart) {
  ProfilesSheet sheet;
  ProfilesSheetState state;
  state.entries = {entry("Day", 3), entry("Night", 0)};
  state.start = {true, "Evening"};
  sheet.render(state);
  QSignalSpy edits(&sheet, &ProfilesSheet::startOptionsEdited);
  const auto last = [&] { return edits.last().at(0).value<StartOptions>(); };

  QCheckBox& openLast = sheet.startOptions().openLastFanBox();
  EXPECT_EQ(openLast.accessibleName(), "Open Last Fan at Start");
  QTest::keyClick(&openLast, Qt::Key_Space);
  ASSERT_EQ(edits.count(), 1);
  EXPECT_EQ(last(), (StartOptions{false, "Evening"})) << "the missing profile is kept";

  // The sheet shows what the console answers, not what was clicked.
  EXPECT_FALSE(openLast.isChecked());
  sheet.render(state);
  EXPECT_TRUE(openLast.isChecked());

  QComboBox& box = sheet.startOptions().profileBox();
  EXPECT_EQ(box.accessibleName(), "Profile at Start");
  box.setFocus();
  QTest::keyClick(&box, Qt::Key_Home);
  ASSERT_EQ(edits.count(), 2);
  EXPECT_EQ(last(), (StartOptions{true, ""}));
  state.start = last();
  sheet.render(state);
  EXPECT_EQ(itemTexts(box), (QStringList{"None", "Day", "Night"})) << "gone once not chosen";

  QTest::keyClick(&box, Qt::Key_End);
  ASSERT_EQ(edits.count(), 3);
  EXPECT_EQ(last(), (StartOptions{true, "Night"}));
}

// The login and close switches show what the console read back, and each click is the whole new
// start with only that switch changed; without a tray, "keep running" could do nothing.
TEST(ProfilesSheetTest, LoginAndCloseSwitchesShowTheSettingsAndTellEachClick) {
  ProfilesSheet sheet;
  sheet.show();
  ProfilesSheetState state;
  state.entries = {entry("Day", 3)};
  state.start = {false, "Day", true, false};
  state.trayShown = true;
  QSignalSpy edits(&sheet, &ProfilesSheet::startOptionsEdited);
  sheet.render(state);
  StartOptionsGroup& group = sheet.startOptions();
  QCheckBox& login = group.startAtLoginBox();
  QCheckBox& keep = group.keepRunningBox();
  EXPECT_EQ(login.accessibleName(), "Start at Login");
  EXPECT_EQ(keep.accessibleName(), "Keep Running When Closed");
  EXPECT_EQ(login.text(), "Start at login");
  EXPECT_EQ(keep.text(), "Keep running when the window closes");
  EXPECT_TRUE(login.isChecked());
  EXPECT_FALSE(keep.isChecked());
  EXPECT_TRUE(keep.isEnabled());

  // A render over other values moves the boxes and tells nothing.
  state.start = {false, "Day", false, true};
  sheet.render(state);
  EXPECT_FALSE(login.isChecked());
  EXPECT_TRUE(keep.isChecked());
  EXPECT_EQ(edits.count(), 0);

  const auto last = [&] { return edits.last().at(0).value<StartOptions>(); };
  QTest::keyClick(&login, Qt::Key_Space);
  ASSERT_EQ(edits.count(), 1);
  EXPECT_EQ(last(), (StartOptions{false, "Day", true, true}));
  sheet.render(state);
  QTest::keyClick(&keep, Qt::Key_Space);
  ASSERT_EQ(edits.count(), 2);
  EXPECT_EQ(last(), (StartOptions{false, "Day", false, false}));

  // Without a tray closing the window ends the run: the box is off limits and says why.
  state.trayShown = false;
  sheet.render(state);
  EXPECT_FALSE(keep.isEnabled());
  EXPECT_TRUE(keep.accessibleDescription().contains("ends aerolux"))
      << keep.accessibleDescription().toStdString();
  QTest::keyClick(&keep, Qt::Key_Space);
  EXPECT_EQ(edits.count(), 2);
  EXPECT_TRUE(login.isEnabled()) << "start at login needs no tray";
}

}  // namespace
}  // namespace aerolux
