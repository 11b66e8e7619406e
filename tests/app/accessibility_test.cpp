/*
 * Drives the console window over the device simulator through Qt's accessibility interfaces. A
 * test searches the accessible tree of a window or dialog for a node by role and name, then reads
 * its description, state or value, or triggers its action. Actions are expected to be posted, so
 * tests check that nothing has changed right after the call and then spin the event loop until the
 * effect shows. Short spins before reading give the screens time to catch up with the state. The
 * window, page, simulator and error list come from AppTest and are fresh for each test.
 */
#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleTextInterface>
#include <QAccessibleValueInterface>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <initializer_list>

#include "access_help.h"
#include "app_fixture.h"
#include "device_dialog.h"
#include "status_message.h"
#include "test_platform.h"

namespace aerolux::test {
namespace {

using namespace std::chrono_literals;
using Role = QAccessible::Role;

// What a screen reader or a UI automation tool sees: the accessible tree under a window, searched
// by role and name as such tools do.
class AccessibilityTest : public AppTest {
 protected:
  // Walks depth first and appends a parent before its children. The pointers are only borrowed
  // from Qt, so they are used at once and never deleted.
  static void collect(QAccessibleInterface* node, std::vector<QAccessibleInterface*>& out,
                      int depth) {
    // The root has depth 0, so nodes down to depth 40 are kept. The limit ends the recursion even
    // if a faulty node lists one of its ancestors as a child.
    if (!node || !node->isValid() || depth > 40) return;
    out.push_back(node);
    for (int i = 0; i < node->childCount(); ++i) collect(node->child(i), out, depth + 1);
  }

  // The one shown node with this name and one of these roles; a test failure otherwise.
  static QAccessibleInterface* find(QObject* root, std::initializer_list<Role> roles,
                                    const QString& name) {
    // Works in two passes: flatten the tree, then filter it. A root without an accessible
    // interface gives an empty list and so ends in the "0 nodes" failure below.
    std::vector<QAccessibleInterface*> nodes;
    collect(QAccessible::queryAccessibleInterface(root), nodes, 0);
    std::vector<QAccessibleInterface*> found;
    // Gathers the roles of all shown nodes with the wanted name, also those of the wrong role, so
    // that a failure tells a wrong role from a missing node.
    std::string seen;
    for (QAccessibleInterface* node : nodes) {
      // Hidden nodes are passed over, so a control on a page that is not shown neither matches nor
      // makes a shown one ambiguous.
      if (node->state().invisible || node->text(QAccessible::Name) != name) continue;
      seen += " " + std::to_string(int(node->role()));
      if (std::find(roles.begin(), roles.end(), node->role()) != roles.end()) found.push_back(node);
    }
    // Two matches fail as well as none: a tool that searches by role and name could not tell them
    // apart.
    if (found.size() != 1) {
      ADD_FAILURE() << found.size() << " nodes named \"" << name.toStdString()
                    << "\" with the wanted role; roles under that name:" << seen;
      // ADD_FAILURE does not stop the test, so callers must cope with null: they assert on the
      // result or hand it to text() or trigger(), which both accept null.
      return nullptr;
    }
    return found.front();
  }

  static std::string text(QAccessibleInterface* node, QAccessible::Text kind) {
    // The placeholder makes a comparison fail with a readable message where a null node would
    // crash.
    return node ? node->text(kind).toStdString() : std::string("(no node)");
  }

  // The default action as an assistive tool triggers it. It must not act inside the call.
  static void trigger(QAccessibleInterface* node, const QString& action) {
    // A failed ASSERT here leaves only this helper. The calling test goes on, and its later checks
    // may fail as a consequence.
    ASSERT_NE(node, nullptr);
    QAccessibleActionInterface* actions = node->actionInterface();
    ASSERT_NE(actions, nullptr) << text(node, QAccessible::Name);
    // Checked before the call so that a missing action fails here, with the list of those offered,
    // and not later as a timeout with no cause given.
    ASSERT_TRUE(actions->actionNames().contains(action))
        << text(node, QAccessible::Name) << ": " << actions->actionNames().join(",").toStdString();
    actions->doAction(action);
  }

  // Samples stop, so that the chips hold still while they are read.
  void freezeTelemetry() {
    // The spin after switching off lets samples already on their way arrive and the screens draw
    // the last one.
    page->setNotifyOn(false);
    spinFor(100ms);
  }
};

TEST_F(AccessibilityTest, MainWindowControlsHaveTheirRolesNamesAndStates) {
  QAccessibleInterface* fab = find(window.get(), {QAccessible::Button}, "Select Device");
  ASSERT_NE(fab, nullptr);
  EXPECT_TRUE(
      fab->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));

  chooseFan();
  // tapGear counts from 0, so this is the card named "Gear 2". The selection changes only after
  // the send, hence the wait before any state is read.
  page->tapGear(1);
  ASSERT_TRUE(waitIdle());
  spinFor(50ms);

  for (const auto& [name, selected] : {std::pair{"Basic", true}, std::pair{"Curve", false}}) {
    QAccessibleInterface* destination =
        find(window.get(), {QAccessible::PageTab, QAccessible::Button}, name);
    ASSERT_NE(destination, nullptr);
    // Either flag counts, because the two accepted roles report the current page differently: a
    // tab as selected, a button as checked.
    const QAccessible::State s = destination->state();
    EXPECT_EQ(bool(s.selected || s.checked), selected) << name;
  }
  for (int i = 0; i < 4; ++i) {
    QAccessibleInterface* card =
        find(window.get(), {QAccessible::Button}, QStringLiteral("Gear %1").arg(i + 1));
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->state().checkable) << i;
    // Names count from 1 and selectedGear from 0. After tapGear(1) only i == 1, "Gear 2", may be
    // checked.
    EXPECT_EQ(bool(card->state().checked), i == state().selectedGear) << i;
  }

  QAccessibleInterface* notify = find(window.get(), {QAccessible::CheckBox}, "Current Data");
  ASSERT_NE(notify, nullptr);
  EXPECT_TRUE(notify->state().checked);
  // Has to come before the newest sample is read below; with samples still arriving, a chip could
  // already show a later one. The same node is then asked again and must report the new state.
  freezeTelemetry();
  EXPECT_FALSE(notify->state().checked);

  const TelemetrySample& newest = state().samples.back().sample;
  const std::pair<const char*, QString> chips[] = {{"Gear", "Lv." + newest.gear},
                                                   {"PWM", newest.pwm + "%"},
                                                   {"Vbus", newest.vbus + "V"},
                                                   {"Vbat", newest.vbat + "V"},
                                                   {"Ibat", newest.ibat + "A"}};
  for (const auto& [name, value] : chips) {
    QAccessibleInterface* chip = find(window.get(), {QAccessible::StaticText}, name);
    // The name carries the quantity and the description the value. Exact equality also shows that
    // no stale note has been added to it.
    EXPECT_EQ(text(chip, QAccessible::Description), value.toStdString()) << name;
  }

  QAccessibleInterface* log = find(window.get(), {QAccessible::EditableText}, "Send Log");
  ASSERT_NE(log, nullptr);
  EXPECT_TRUE(log->state().readOnly);
  ASSERT_NE(log->textInterface(), nullptr);
  QAccessibleTextInterface* logText = log->textInterface();
  // Reads the whole text through the text interface, as a screen reader would, and expects the log
  // lines joined by line breaks.
  EXPECT_EQ(logText->text(0, logText->characterCount()), state().sendLog.join('\n'));
  // The log's first line is its newest, here the GEAR=2 sent by the tap above, already marked OK.
  EXPECT_TRUE(state().sendLog.first().endsWith("OK.Command<GEAR=2,>"));

  QAccessibleInterface* card = find(window.get(), {QAccessible::StaticText}, "MAVEK.Ventaro");
  EXPECT_EQ(text(card, QAccessible::Description), "SN: VT2A01");
}

TEST_F(AccessibilityTest, CurvePageFieldsAndChartPoints) {
  chooseFan();
  emit page->view().pageSelected(1);
  spinFor(1500ms);  // the page transition and the chart's reveal

  // SetUp clears the settings before it makes the window, so these are the values of a first run.
  for (const auto& [name, value] :
       {std::pair{"Time Cycle", "3600"}, std::pair{"Point per Group", "1"}}) {
    QAccessibleInterface* field = find(window.get(), {QAccessible::EditableText}, name);
    EXPECT_EQ(text(field, QAccessible::Value), value) << name;
  }

  QAccessibleInterface* chart =
      find(window.get(), {QAccessible::Pane, QAccessible::Grouping}, "Natural Curve");
  ASSERT_NE(chart, nullptr);
  // A copy taken before any edit. The checks further down compare the live curve with these old
  // values.
  const QList<double> curve = state().curveOptions.first().values();
  ASSERT_EQ(chart->childCount(), curve.size());
  for (int i = 0; i < chart->childCount(); ++i) {
    QAccessibleInterface* point = chart->child(i);
    EXPECT_EQ(point->role(), QAccessible::Slider);
    EXPECT_EQ(text(point, QAccessible::Name), "Point " + std::to_string(i + 1));
    ASSERT_NE(point->valueInterface(), nullptr);
    EXPECT_EQ(point->valueInterface()->currentValue().toDouble(), curve[i]) << i;
    // The way back from child to index must agree with child(i), since tools use it to move
    // between siblings.
    EXPECT_EQ(chart->indexOfChild(point), i);
  }

  // "Point 4" is index 3 in the curve's values.
  QAccessibleInterface* fourth = find(window.get(), {QAccessible::Slider}, "Point 4");
  trigger(fourth, QAccessibleActionInterface::increaseAction());
  EXPECT_EQ(state().curveOptions.first().values()[3], curve[3]);  // posted, not done in the call
  // One increase is a step of 5, and only the point that was acted on is checked.
  ASSERT_TRUE(spinUntil([&] { return state().curveOptions.first().values()[3] == curve[3] + 5; }));
  EXPECT_EQ(fourth->valueInterface()->currentValue().toDouble(), curve[3] + 5);

  // 72 is no multiple of 5, so the point is expected to settle on 70. This change too is awaited,
  // not read straight after the call.
  fourth->valueInterface()->setCurrentValue(72.0);
  ASSERT_TRUE(spinUntil([&] { return state().curveOptions.first().values()[3] == 70.0; }));
}

TEST_F(AccessibilityTest, DialogChipsAreNamedByProductAndTheirActionsPress) {
  trigger(find(window.get(), {QAccessible::Button}, "Select Device"),
          QAccessibleActionInterface::pressAction());
  EXPECT_EQ(window->findChild<MyDialog*>(), nullptr);  // posted, not done in the call
  // The dialog may be deleted once it closes. QPointer then turns null, where a plain pointer
  // would dangle in the checks below.
  QPointer<MyDialog> dialog;
  ASSERT_TRUE(spinUntil([&] { return (dialog = window->findChild<MyDialog*>()) != nullptr; }));
  // The simulator's default set is one fan and two meters. The first scan starts only 2 s after
  // opening, so the limit is well above that.
  ASSERT_TRUE(spinUntil([&] { return dialog->discovery().entries().size() == 3; }, 6s));
  spinFor(50ms);

  for (const DeviceEntry& entry : dialog->discovery().entries()) {
    const QString product = entry.device.productString();
    QString second = "SN: " + entry.sn;
    // The second part appears only for an entry that has a fw value; otherwise the description
    // ends after the serial.
    if (entry.fw) second += "  FW: " + *entry.fw;
    // find() accepts only one match, so this also requires each listed device to have a product
    // name of its own.
    QAccessibleInterface* chip =
        find(dialog.data(), {QAccessible::Pane, QAccessible::Grouping}, product);
    EXPECT_EQ(text(chip, QAccessible::Description), second.toStdString());
    EXPECT_NE(find(dialog.data(), {QAccessible::Button},
                   (entry.isFan() ? "Select " : "Meter ") + product),
              nullptr);
  }

  // What covers the window presses like the click there: it closes the dialog with no result.
  trigger(find(window.get(), {QAccessible::Button}, "Close Select Device"),
          QAccessibleActionInterface::pressAction());
  EXPECT_TRUE(dialog->isVisible());  // posted, not done in the call
  ASSERT_TRUE(spinUntil([&] { return dialog.isNull() || !dialog->isVisible(); }));
  EXPECT_TRUE(state().deviceSn.isEmpty());
  page->openDeviceDialog();
  // Visibility is part of the condition because the dialog just closed may still be a child of the
  // window, hidden and waiting for deletion.
  ASSERT_TRUE(spinUntil(
      [&] { return (dialog = window->findChild<MyDialog*>()) != nullptr && dialog->isVisible(); }));
  ASSERT_TRUE(spinUntil([&] { return dialog->discovery().entries().size() == 3; }, 6s));
  spinFor(50ms);

  trigger(find(dialog.data(), {QAccessible::Button}, "Meter MAVEK.A100"),
          QAccessibleActionInterface::pressAction());
  // Gives the posted press time to run. Without the wait, the dialog would still be open whatever
  // the meter's button did.
  spinFor(300ms);
  ASSERT_FALSE(dialog.isNull());
  EXPECT_TRUE(dialog->isVisible());

  // Only the fan's button ends the dialog with a result, which the serial in the state then
  // proves.
  trigger(find(dialog.data(), {QAccessible::Button}, "Select Ventaro"),
          QAccessibleActionInterface::pressAction());
  ASSERT_TRUE(spinUntil([&] { return dialog.isNull() || !dialog->isVisible(); }));
  EXPECT_EQ(state().deviceSn, "VT2A01");
}

TEST_F(AccessibilityTest, DefaultActionsOfThePaintedWidgetsDoWhatAClickDoes) {
  chooseFan();
  const auto press = QAccessibleActionInterface::pressAction();
  const auto toggle = QAccessibleActionInterface::toggleAction();

  trigger(find(window.get(), {QAccessible::Button}, "Gear 3"), press);
  EXPECT_FALSE(state().busy);  // posted, not done in the call
  // Busy must be seen first. The press is still queued, so waitIdle() alone would find an idle
  // state and return before the send had begun.
  ASSERT_TRUE(spinUntil([&] { return state().busy; }));
  ASSERT_TRUE(waitIdle());
  EXPECT_EQ(state().selectedGear, 2);
  // Toggling the selected card deselects it: the send is GEAR=0 and selectedGear goes back to -1.
  trigger(find(window.get(), {QAccessible::Button}, "Gear 3"), toggle);
  ASSERT_TRUE(spinUntil([&] { return state().busy; }));
  ASSERT_TRUE(waitIdle());
  EXPECT_EQ(state().selectedGear, -1);
  EXPECT_EQ(writes(), (QStringList{"GEAR=3,", "GEAR=0,"}));

  trigger(find(window.get(), {QAccessible::PageTab, QAccessible::Button}, "Curve"), press);
  EXPECT_EQ(state().pageIndex, 0);
  ASSERT_TRUE(spinUntil([&] { return state().pageIndex == 1; }));
  trigger(find(window.get(), {QAccessible::PageTab, QAccessible::Button}, "Basic"), press);
  ASSERT_TRUE(spinUntil([&] { return state().pageIndex == 0; }));

  // Choosing a fan switches the data on, so the first toggle turns it off and the second on again.
  trigger(find(window.get(), {QAccessible::CheckBox}, "Current Data"), toggle);
  EXPECT_TRUE(state().notifyOn);
  ASSERT_TRUE(spinUntil([&] { return !state().notifyOn; }));
  trigger(find(window.get(), {QAccessible::CheckBox}, "Current Data"), toggle);
  ASSERT_TRUE(spinUntil([&] { return state().notifyOn; }));
}

TEST_F(AccessibilityTest, InWindowErrorIsAnAlertDescribedByItsMessage) {
  chooseFan();
  sim.unplug("VT2A01");
  // The fixture's error handler records each message and also passes it to the page, so a recorded
  // error is soon shown in the window.
  ASSERT_TRUE(spinUntil([&] { return !errors.isEmpty(); }, 2s));
  spinFor(50ms);
  QAccessibleInterface* error =
      find(window.get(), {QAccessible::AlertMessage, QAccessible::StaticText}, "Error");
  // Compared with the last error, as a newer message may have replaced the first by the time the
  // node is read.
  EXPECT_EQ(text(error, QAccessible::Description), errors.last().toStdString());
}

// The first run before the udev rule is installed: the devices are listed as rows that cannot be
// chosen, each said once, with one explanation of the fix; a row becomes a normal one when access
// appears while the dialog is open.
TEST_F(AccessibilityTest, DevicesThatCannotBeOpenedAreListedWithTheReasonAndOneExplanation) {
  if (!kPosix) GTEST_SKIP() << kPosixOnly << " (a device node's file mode, hidraw's EACCES)";
  // Replaces the device set made in SetUp, so it must run before the dialog opens and scans. Three
  // devices are denied and one meter can be opened.
  ASSERT_EQ(sim.reset("fan denied; meter denied; meter; device denied"), 0) << sim.lastError();
  page->openDeviceDialog();
  QPointer<MyDialog> dialog;
  ASSERT_TRUE(spinUntil([&] { return (dialog = window->findChild<MyDialog*>()) != nullptr; }));
  // Several scans have to pass, or an error repeated by each scan would go unnoticed.
  ASSERT_TRUE(spinUntil([&] { return dialog->discovery().completedScans() >= 3; }, 8s));
  spinFor(50ms);
  EXPECT_EQ(errors.size(), 3) << errors.join('\n').toStdString();  // once each, not per scan

  for (const char* product : {"Ventaro", "MAVEK.A100", "USB Input Device"}) {
    QAccessibleInterface* row = find(dialog.data(), {QAccessible::Pane, QAccessible::Grouping},
                                     QString::fromLatin1(product));
    EXPECT_EQ(text(row, QAccessible::Description), "No permission") << product;
  }
  for (auto* button : dialog->findChildren<QAbstractButton*>()) {
    // The denied fan has a row but must not offer a button that would choose it.
    EXPECT_NE(button->accessibleName(), "Select Ventaro");
  }
  auto* help = dialog->findChild<QLabel*>(QStringLiteral("accessHelp"));
  ASSERT_NE(help, nullptr);
  EXPECT_TRUE(help->isVisible());
  EXPECT_EQ(help->text(), accessHelpText());
  // The text must be selectable so that the user can copy commands out of it.
  EXPECT_TRUE(help->textInteractionFlags() & Qt::TextSelectableByMouse);
  int explanations = 0;
  for (auto* label : dialog->findChildren<QLabel*>()) {
    // Counts visible labels by their content, so an explanation repeated in each denied row would
    // be caught although only one label has the object name.
    explanations += label->isVisible() && label->text().contains("udevadm") ? 1 : 0;
  }
  EXPECT_EQ(explanations, 1);

  ASSERT_EQ(sim.command("allow VT2A01"), 0) << sim.lastError();
  // Access moves the fan from one list to the other: entries grow from 1 to 2 and the unopened
  // ones drop from 3 to 2.
  ASSERT_TRUE(spinUntil([&] { return dialog->discovery().entries().size() == 2; }, 6s));
  spinFor(50ms);
  EXPECT_NE(find(dialog.data(), {QAccessible::Button}, "Select Ventaro"), nullptr);
  EXPECT_EQ(dialog->discovery().unopened().size(), 2);
  // Still the three errors from before: neither the later scans nor the change of access may add
  // one.
  EXPECT_EQ(errors.size(), 3);
  dialog->reject();
}

TEST_F(AccessibilityTest, ADialogThatFoundNothingOrCouldNotLookSaysSo) {
  ASSERT_EQ(sim.reset("fan unplugged"), 0) << sim.lastError();
  page->openDeviceDialog();
  QPointer<MyDialog> dialog;
  ASSERT_TRUE(spinUntil([&] { return (dialog = window->findChild<MyDialog*>()) != nullptr; }));
  auto* notice = dialog->findChild<StatusMessage*>();
  ASSERT_NE(notice, nullptr);
  // Stays short of the first scan, which comes 2 s after opening.
  spinFor(1000ms);
  // Before the first scan has looked, the list says that it is looking.
  QAccessibleInterface* status =
      find(dialog.data(), {QAccessible::StaticText, QAccessible::AlertMessage}, "Status");
  EXPECT_EQ(text(status, QAccessible::Description), "Searching for devices\u2026");
  ASSERT_TRUE(spinUntil([&] { return notice->message() == "No device found."; }, 3s));
  status = find(dialog.data(), {QAccessible::StaticText, QAccessible::AlertMessage}, "Status");
  EXPECT_EQ(text(status, QAccessible::Description), "No device found.");
  dialog->reject();
  // Waits for deletion, not just hiding; otherwise findChild() could return this old dialog in
  // place of the next one.
  ASSERT_TRUE(spinUntil([&] { return dialog.isNull(); }));

  // Takes the HID library away, so the next dialog cannot look for devices at all. A scan that
  // fails this way still counts as completed.
  HidAccess::install(nullptr);
  page->openDeviceDialog();
  ASSERT_TRUE(spinUntil([&] { return (dialog = window->findChild<MyDialog*>()) != nullptr; }));
  ASSERT_TRUE(spinUntil([&] { return dialog->discovery().completedScans() >= 1; }, 3s));
  spinFor(50ms);
  // The node is now named "Error", not "Status": being unable to look is told apart from finding
  // nothing.
  QAccessibleInterface* error =
      find(dialog.data(), {QAccessible::StaticText, QAccessible::AlertMessage}, "Error");
  EXPECT_TRUE(QString::fromStdString(text(error, QAccessible::Description))
                  .startsWith("The hidapi library is not loaded"));
  dialog->reject();
}

// The list is not an empty area while the first scan (2 s after the opening) and its devices'
// answers are still to come: it says that it is searching, and stops saying so once they show.
TEST_F(AccessibilityTest, TheDialogSaysItIsSearchingUntilTheFirstScanShowsItsDevices) {
  page->openDeviceDialog();
  QPointer<MyDialog> dialog;
  ASSERT_TRUE(spinUntil([&] { return (dialog = window->findChild<MyDialog*>()) != nullptr; }));
  auto* notice = dialog->findChild<StatusMessage*>();
  ASSERT_NE(notice, nullptr);
  spinFor(200ms);
  // A guard for the checks that follow: they mean something only while no scan has finished.
  ASSERT_EQ(dialog->discovery().completedScans(), 0);
  EXPECT_TRUE(notice->isVisible());
  QAccessibleInterface* status =
      find(dialog.data(), {QAccessible::StaticText, QAccessible::AlertMessage}, "Status");
  EXPECT_EQ(text(status, QAccessible::Description), "Searching for devices\u2026");
  ASSERT_TRUE(spinUntil([&] { return !dialog->discovery().entries().isEmpty(); }, 6s));
  spinFor(50ms);
  EXPECT_FALSE(notice->isVisible());
  // Later scans come and go without saying it again.
  const int scans = dialog->discovery().completedScans();
  // Waits for at least one more scan to complete, so that the hidden notice is checked after a
  // repeat.
  ASSERT_TRUE(spinUntil([&] { return dialog->discovery().completedScans() > scans; }, 4s));
  EXPECT_FALSE(notice->isVisible());
  dialog->reject();
}

// The dialog with its explanation fits a small screen: its list keeps its size, and the
// explanation scrolls with the rows.
TEST_F(AccessibilityTest, TheDialogWithItsExplanationFitsTheScreen) {
  if (!kPosix) GTEST_SKIP() << kPosixOnly << " (a device node's file mode, hidraw's EACCES)";
  ASSERT_EQ(sim.reset("fan denied; meter denied; meter denied; device denied"), 0)
      << sim.lastError();
  page->openDeviceDialog();
  QPointer<MyDialog> dialog;
  ASSERT_TRUE(spinUntil([&] { return (dialog = window->findChild<MyDialog*>()) != nullptr; }));
  ASSERT_TRUE(spinUntil([&] { return dialog->discovery().unopened().size() == 4; }, 8s));
  spinFor(50ms);
  auto* help = dialog->findChild<QLabel*>(QStringLiteral("accessHelp"));
  ASSERT_NE(help, nullptr);
  ASSERT_TRUE(help->isVisible());
  auto* area = dialog->findChild<QScrollArea*>();
  ASSERT_NE(area, nullptr);
  // The explanation lies inside the scrolled content, so a long text lengthens the scroll range
  // and not the dialog.
  EXPECT_TRUE(area->widget()->isAncestorOf(help));
  EXPECT_EQ(area->size(), MyDialog::kAreaSize);
  // On a 1024x600 screen a panel and the title bar leave about 520 for the dialog.
  EXPECT_LE(dialog->height(), 520);
  const QRect screen = dialog->screen()->availableGeometry();
  // frameGeometry() includes the title bar and borders, which must be on the screen too.
  const QRect at = dialog->frameGeometry();
  EXPECT_TRUE(screen.contains(at))
      << "dialog " << at.width() << "x" << at.height() << " at " << at.x() << "," << at.y()
      << " on a screen of " << screen.width() << "x" << screen.height();
  // The explanation's end can be scrolled to.
  area->ensureWidgetVisible(help, 0, 0);
  // Maps the label's bottom pixel row into the viewport; a y below the viewport's height means
  // that the last line can be seen.
  const QPoint helpEnd = help->mapTo(area->viewport(), QPoint(0, help->height() - 1));
  EXPECT_LT(helpEnd.y(), area->viewport()->height());
  dialog->reject();
}

// The list gets its full size where the screen holds it, and shrinks, never below its minimum,
// where the screen does not.
TEST(DeviceListArea, ShrinksOnlyWhereTheScreenCannotHoldTheDialog) {
  // A plain TEST: the size is computed from its arguments alone, so no window or simulator is
  // needed.
  const QSize frame(8, 40);
  const QSize rest(48, 150);
  struct Case {
    QSize available;
    QSize area;
  };
  // Frame and rest together take 56 by 190. At 800x440 the height left is 440 - 190 = 250, below
  // the full 300. At 400x300 the width is 400 - 56 = 344, while the height of 110 is raised to the
  // minimum 120. At 200x100 both fall below the minimum, giving 240x120.
  for (const Case& c :
       {Case{{1920, 1040}, {400, 300}}, Case{{1024, 560}, {400, 300}}, Case{{800, 440}, {400, 250}},
        Case{{400, 300}, {344, 120}}, Case{{200, 100}, {240, 120}}}) {
    SCOPED_TRACE(testing::Message() << c.available.width() << "x" << c.available.height());
    EXPECT_EQ(deviceListAreaSize(c.available, frame, rest), c.area);
  }
}

// Icons are either named for what they do or hidden: a screen reader must never read out an
// icon font's private-use code point, and no button may be nameless.
TEST_F(AccessibilityTest, NoIconIsReadAsItsCodePointAndNoButtonIsNameless) {
  chooseFan();
  for (int pageIndex : {0, 1}) {
    // Each page is scanned while it is the one shown, because nodes that are not visible are
    // skipped below.
    emit page->view().pageSelected(pageIndex);
    spinFor(400ms);
    std::vector<QAccessibleInterface*> nodes;
    collect(QAccessible::queryAccessibleInterface(window.get()), nodes, 0);
    for (QAccessibleInterface* node : nodes) {
      if (node->state().invisible) continue;
      const QString name = node->text(QAccessible::Name);
      const bool privateUse = std::any_of(name.begin(), name.end(), [](QChar c) {
        // U+E000 to U+F8FF is the private use area of Unicode's basic plane, where icon fonts
        // place their glyphs.
        return c.unicode() >= 0xE000 && c.unicode() <= 0xF8FF;
      });
      EXPECT_FALSE(privateUse) << "page " << pageIndex << ": a node of role " << int(node->role())
                               << " is named by an icon glyph";
      if (node->role() == QAccessible::Button) {
        // Trimmed first, so a name made of spaces counts as no name.
        EXPECT_FALSE(name.trimmed().isEmpty()) << "page " << pageIndex << ": a nameless button";
      }
    }
  }
  // The loop ended on page 1, so the Curve page is showing and find() can see its file controls.
  for (const char* name : {"Choose Curve File", "Load Curve File", "Save Curve File"}) {
    EXPECT_NE(find(window.get(), {QAccessible::Button}, QString::fromLatin1(name)), nullptr);
  }
  EXPECT_NE(find(window.get(), {QAccessible::EditableText}, "Curve File"), nullptr);
}

}  // namespace
}  // namespace aerolux::test
