/*
 * Drives a RulesEditor through its controls and checks both the rows it shows and the RuleList it
 * emits after an edit. The fixture renders four rules over three profile entries, one of them
 * broken, and the tests find controls by accessible name, act on them and read the newest list
 * from a signal spy. The editor holds its edited list between actions, so edits are chained
 * without a render in between and each builds on the one before. The last test sends the same kind
 * of edit through a ProfilesSheet.
 */
#include "rules_editor.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTimeEdit>
#include <QToolButton>

#include "profiles_sheet.h"

namespace aerolux {
namespace {

// The path is built from the lowercased name, so "Day" gives /p/day.json. The empty last member
// means no problem, unlike the broken entry, which has a message and no Profile.
ProfileEntry profile(const QString& name) {
  Profile p;
  p.name = name;
  p.gear = 2;
  return {QStringLiteral("/p/%1.json").arg(name.toLower()), p, {}};
}

// The search goes through nested children too and takes the first match, so an accessible name
// must be unique among the widgets of type T. A name that isn't found is recorded as a failure
// before null is returned, so the log says which control it was.
template <typename T>
T* named(QWidget& parent, const QString& name) {
  for (T* widget : parent.findChildren<T*>()) {
    if (widget->accessibleName() == name) return widget;
  }
  ADD_FAILURE() << "no control named " << name.toStdString();
  return nullptr;
}

class RulesEditorTest : public ::testing::Test {
 protected:
  // The four rules cover a usable profile, one whose file is broken, one that has no entry, and a
  // second usable one. The broken entry holds no Profile, so its path or message is all that can
  // tie it to the rule "Eco".
  RulesEditorTest() {
    state.profiles = {profile("Day"), profile("Night"),
                      ProfileEntry{"/p/eco.json", std::nullopt, "/p/eco.json: gear: 9 is not ..."}};
    state.rules.rules = {Rule{"Night", TimeWindow{0x7f, QTime(22, 0), QTime(7, 0)}},
                         Rule{"Eco", FanBatteryBelow{3.5}}, Rule{"Gone", FanAppears{}},
                         Rule{"Day", ComputerPowerIs{ComputerPowerIs::Source::Ac}}};
    editor.render(state);
  }

  QListWidget& list() { return *named<QListWidget>(editor, "Rules"); }
  QString rowText(int row) { return list().item(row)->text(); }
  // The list the last edit emitted.
  RuleList lastEmitted() { return edited.back().at(0).value<RuleList>(); }

  RulesEditor editor;
  RulesEditorState state;
  // Declared after the editor because it takes its address. Members are built before the
  // constructor's body runs, so the spy also hears the fixture's own render.
  QSignalSpy edited{&editor, &RulesEditor::rulesEdited};
};

TEST_F(RulesEditorTest, ListsTheRulesInOrderWithBrokenOnesAndWhy) {
  ASSERT_EQ(list().count(), 4);
  EXPECT_EQ(rowText(0), QString::fromUtf8("1. Night — 22:00 to 07:00"));
  EXPECT_EQ(rowText(1), QString::fromUtf8("2. Eco — fan battery below 3.50 V  (broken: the "
                                          "profile \"Eco\" cannot be used)"));
  EXPECT_EQ(rowText(2),
            QString::fromUtf8("3. Gone — fan connected  (broken: no profile \"Gone\")"));
  EXPECT_EQ(list().item(2)->data(Qt::AccessibleDescriptionRole).toString(),
            "broken: no profile \"Gone\"");

  // How each rule stands now, when the console knows it.
  state.standings = {{RuleStanding::State::DoesNotHold},
                     {RuleStanding::State::Broken},
                     {RuleStanding::State::Broken},
                     {RuleStanding::State::Holds}};
  // Standings are matched to rules by position, one for each row.
  editor.render(state);
  EXPECT_EQ(rowText(3), QString::fromUtf8("4. Day — computer on AC power  (wins now)"));
  state.standings[3] = {RuleStanding::State::Unavailable};
  editor.render(state);
  EXPECT_EQ(rowText(3), QString::fromUtf8("4. Day — computer on AC power  (unavailable)"));
  // Covers the fixture's render and the two here: showing new state must not count as an edit, or
  // the console would be told of changes nobody made.
  EXPECT_TRUE(edited.isEmpty());
}

TEST_F(RulesEditorTest, AddRemoveAndMoveEmitTheWholeEditedList) {
  list().setCurrentRow(0);
  EXPECT_FALSE(named<QPushButton>(editor, "Move Rule Up")->isEnabled());
  // Night, Eco, Gone, Day becomes Eco, Night, Gone, Day. The selection follows the moved rule to
  // row 1, so the removal below takes out Night and leaves Gone at index 1.
  named<QPushButton>(editor, "Move Rule Down")->click();
  ASSERT_EQ(edited.count(), 1);
  EXPECT_EQ(lastEmitted().rules[1].profile, "Night");
  EXPECT_EQ(lastEmitted().rules[0].profile, "Eco");
  EXPECT_EQ(editor.currentRule(), 1);

  named<QPushButton>(editor, "Remove Rule")->click();
  EXPECT_EQ(lastEmitted().rules.size(), 3);
  EXPECT_EQ(lastEmitted().rules[1].profile, "Gone");

  // A new rule names the first profile that can be used, and is selected for its fields.
  named<QPushButton>(editor, "Add Rule")->click();
  ASSERT_EQ(lastEmitted().rules.size(), 4);
  EXPECT_EQ(lastEmitted().rules[3].profile, "Day");
  EXPECT_TRUE(std::holds_alternative<TimeWindow>(lastEmitted().rules[3].condition));
  EXPECT_EQ(editor.currentRule(), 3);

  // Without a profile there is nothing to name.
  state.profiles = {};
  editor.render(state);
  EXPECT_FALSE(named<QPushButton>(editor, "Add Rule")->isEnabled());
}

TEST_F(RulesEditorTest, EachConditionsFieldsEditTheSelectedRuleWithinTheirLimits) {
  list().setCurrentRow(0);
  // Days as toggles; the last day cannot be turned off.
  named<QToolButton>(editor, "Monday")->click();
  // Monday is bit 0, so turning it off takes 0x7f to 0x7e. Tuesday to Saturday clear bits 1 to 5,
  // which leaves only bit 6, Sunday.
  EXPECT_EQ(std::get<TimeWindow>(lastEmitted().rules[0].condition).days, 0x7eu);
  for (const char* day : {"Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"}) {
    named<QToolButton>(editor, day)->click();
  }
  EXPECT_EQ(std::get<TimeWindow>(lastEmitted().rules[0].condition).days, 1u << 6);
  const qsizetype before = edited.count();
  // This click would leave no day at all, so the button has to stay checked and no list may be
  // emitted.
  named<QToolButton>(editor, "Sunday")->click();
  EXPECT_TRUE(named<QToolButton>(editor, "Sunday")->isChecked());
  EXPECT_EQ(edited.count(), before);

  named<QTimeEdit>(editor, "Start Time")->setTime(QTime(21, 30));
  named<QTimeEdit>(editor, "End Time")->setTime(QTime(6, 15));
  // An end earlier than the start is kept as entered: the window runs over midnight.
  EXPECT_EQ(std::get<TimeWindow>(lastEmitted().rules[0].condition),
            (TimeWindow{1u << 6, QTime(21, 30), QTime(6, 15)}));
  EXPECT_EQ(rowText(0), QString::fromUtf8("1. Night — Sun 21:30 to 06:15"));

  // Another kind of condition, with its own fields.
  QComboBox* kind = named<QComboBox>(editor, "Rule Condition");
  kind->setCurrentIndex(2);
  // Qt sends activated only for a user's choice, not for setCurrentIndex, so the test emits it by
  // hand.
  emit kind->activated(2);
  QDoubleSpinBox* volts = named<QDoubleSpinBox>(editor, "Battery Below");
  // The editor is never shown, so isVisible would be false for every child. isVisibleTo tells
  // whether the field would appear along with the editor.
  EXPECT_TRUE(volts->isVisibleTo(&editor));
  EXPECT_EQ(volts->minimum(), FanBatteryBelow::kMinVolts);
  EXPECT_EQ(volts->maximum(), FanBatteryBelow::kMaxVolts);
  // The spin box clamps 9 to its maximum, so the emitted rule holds kMaxVolts.
  volts->setValue(9);
  EXPECT_EQ(std::get<FanBatteryBelow>(lastEmitted().rules[0].condition).volts,
            FanBatteryBelow::kMaxVolts);

  // A profile chosen from the profiles that can be used; a missing one shows as missing.
  list().setCurrentRow(2);
  QComboBox* profiles = named<QComboBox>(editor, "Rule Profile");
  // The missing name comes first, then Day and Night; the broken Eco is not offered. That puts
  // Night at index 2.
  ASSERT_EQ(profiles->count(), 3);
  EXPECT_EQ(profiles->itemText(0), "Gone (missing)");
  EXPECT_EQ(profiles->currentIndex(), 0);
  emit profiles->activated(2);
  EXPECT_EQ(lastEmitted().rules[2].profile, "Night");

  list().setCurrentRow(3);
  QComboBox* power = named<QComboBox>(editor, "Computer Power");
  EXPECT_EQ(power->currentIndex(), 0);
  emit power->activated(1);
  EXPECT_EQ(lastEmitted().rules[3].condition,
            RuleCondition(ComputerPowerIs{ComputerPowerIs::Source::Battery}));

  // The console's echo of the saved list keeps the selection and the rules as edited.
  state.rules = lastEmitted();
  editor.render(state);
  EXPECT_EQ(editor.currentRule(), 3);
  EXPECT_EQ(editor.rules(), state.rules);
}

TEST_F(RulesEditorTest, AFileThatCannotBeUsedIsShownAndNotEdited) {
  state.rules = {};
  state.problem = "/c/rules.json: rules[0].volts: 5 is not a number from 2.5 to 4.5 V";
  editor.render(state);
  EXPECT_EQ(list().count(), 0);
  EXPECT_FALSE(named<QPushButton>(editor, "Add Rule")->isEnabled());
  // Asking for a plain QWidget matches by name alone, whatever the control's class.
  QWidget* error = named<QWidget>(editor, "Error");
  EXPECT_TRUE(error->isVisibleTo(&editor));
  EXPECT_FALSE(named<QWidget>(editor, "Rule Condition")->isVisibleTo(&editor));
  EXPECT_TRUE(error->accessibleDescription().contains(state.problem));
}

TEST_F(RulesEditorTest, EveryControlHasANameForAssistiveTechnology) {
  for (QWidget* widget : editor.findChildren<QWidget*>()) {
    // The abstract bases take in push and tool buttons, and time edits as well as number boxes, so
    // a new control of these kinds is checked without being listed here.
    const bool control =
        qobject_cast<QAbstractButton*>(widget) || qobject_cast<QComboBox*>(widget) ||
        qobject_cast<QAbstractSpinBox*>(widget) || qobject_cast<QListWidget*>(widget);
    if (!control) continue;
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    ASSERT_NE(accessible, nullptr);
    EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty())
        << widget->metaObject()->className() << " " << widget->objectName().toStdString();
  }
  QAccessibleInterface* monday =
      QAccessible::queryAccessibleInterface(named<QToolButton>(editor, "Monday"));
  EXPECT_TRUE(monday->state().checkable);
}

TEST(ProfilesSheetRules, TheSheetShowsTheRulesAndPassesTheirEditsOn) {
  ProfilesSheet sheet;
  ProfilesSheetState state;
  state.entries = {profile("Night")};
  state.rules.rules = {Rule{"Night", FanAppears{}}};
  sheet.render(state);
  QSignalSpy edited(&sheet, &ProfilesSheet::rulesEdited);
  EXPECT_EQ(sheet.rulesEditor().rules(), state.rules);
  // The button sits inside the sheet's rules editor, and the recursive search finds it from the
  // sheet.
  named<QPushButton>(sheet, "Add Rule")->click();
  ASSERT_EQ(edited.count(), 1);
  EXPECT_EQ(edited.at(0).at(0).value<RuleList>().rules.size(), 2);
}

}  // namespace
}  // namespace aerolux
