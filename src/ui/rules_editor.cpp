/*
 * Edits an ordered list of rules in a working copy, rules_, and emits the whole list after each
 * change. The selected row drives the form: showCurrent() writes that rule into the fields, and
 * the field handlers write back through commit() or setProfile(). Both of these, like add, remove
 * and move, change rules_ first, then rebuild the list, then emit rulesEdited. States come back
 * through render(), which tells the echo of an edit made here from rules changed elsewhere, so
 * that a field in use is not refilled. Programmatic updates block signals wherever they would
 * otherwise be taken for edits by the user.
 */
#include "rules_editor.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "profile_name.h"
#include "rule_file.h"
#include "theme.h"

namespace aerolux {
namespace {

// The kinds of condition in the order of RuleCondition's alternatives.
const char* const kKindNames[] = {"Time of day", "Fan supply", "Fan battery low", "Computer power",
                                  "Fan connected"};
// Monday comes first, and the position is also the day's bit in TimeWindow::days: bit 0 is Monday,
// bit 6 Sunday.
const char* const kShortDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
const char* const kLongDays[] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                 "Friday", "Saturday", "Sunday"};

// The number is the condition's place among RuleCondition's alternatives, as in kKindNames. A new
// kind needs its own case here, since unlisted numbers fall to FanAppears.
RuleCondition defaultCondition(int kind) {
  switch (kind) {
    case 0:
      // 0x7f sets bits 0 to 6, so all seven days are on, from 22:00 past midnight to 07:00.
      return TimeWindow{0x7f, QTime(22, 0), QTime(7, 0)};
    case 1:
      return FanSupply{};
    case 2:
      return FanBatteryBelow{};
    case 3:
      return ComputerPowerIs{};
    default:
      return FanAppears{};
  }
}

QLabel* hint(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  label->setTextFormat(Qt::PlainText);
  label->setFont(theme::textFont(13));
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, theme::color(theme::kOnSurfaceVariant));
  label->setPalette(palette);
  return label;
}

QComboBox* choice(const QString& name, const QStringList& items, QWidget* parent) {
  auto* box = new QComboBox(parent);
  box->addItems(items);
  box->setAccessibleName(name);
  return box;
}

// The other states get no words here. Holding is marked in rebuildList(), and there only for the
// winning rule, so a lower rule that also holds shows no mark.
QString standingText(RuleStanding::State state) {
  switch (state) {
    case RuleStanding::State::Settling:
      return QStringLiteral("settling");
    case RuleStanding::State::Unavailable:
      return QStringLiteral("unavailable");
    default:
      return {};
  }
}

}  // namespace

RulesEditor::RulesEditor(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  auto* title = new QLabel(QStringLiteral("Rules"), this);
  title->setFont(theme::textFont(17, QFont::Medium));
  layout->addWidget(title);
  layout->addWidget(hint(QStringLiteral("The first rule that holds picks the profile. A change by "
                                        "hand pauses the rules until another rule wins."),
                         this));

  problem_ = new QLabel(this);
  problem_->setWordWrap(true);
  problem_->setTextFormat(Qt::PlainText);
  problem_->setAccessibleName(QStringLiteral("Error"));
  QPalette palette = problem_->palette();
  palette.setColor(QPalette::WindowText, theme::color(theme::kError));
  problem_->setPalette(palette);
  problem_->hide();
  layout->addWidget(problem_);

  list_ = new QListWidget(this);
  list_->setAccessibleName(QStringLiteral("Rules"));
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setMinimumSize(340, 140);
  list_->setWordWrap(true);
  // Without sideways scrolling, long rule texts wrap inside the row instead.
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  layout->addWidget(list_, 1);
  empty_ = hint(QStringLiteral("No rules yet. Add one to switch profiles by the time of day, the "
                               "fan's supply or battery, the computer's power, or when the fan "
                               "is connected."),
                this);
  layout->addWidget(empty_);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  add_ = new QPushButton(QStringLiteral("Add"), this);
  add_->setAccessibleName(QStringLiteral("Add Rule"));
  remove_ = new QPushButton(QStringLiteral("Remove"), this);
  remove_->setAccessibleName(QStringLiteral("Remove Rule"));
  up_ = new QPushButton(QStringLiteral("Move up"), this);
  up_->setAccessibleName(QStringLiteral("Move Rule Up"));
  down_ = new QPushButton(QStringLiteral("Move down"), this);
  down_->setAccessibleName(QStringLiteral("Move Rule Down"));
  for (QPushButton* button : {add_, remove_, up_, down_}) {
    // Keeps Enter in a field of the surrounding dialog from pressing one of these buttons.
    button->setAutoDefault(false);
    buttons->addWidget(button);
  }
  buttons->addStretch(1);
  layout->addLayout(buttons);

  // One parent for the whole form lets showCurrent() hide or disable all of it in a single call.
  fields_ = new QWidget(this);
  auto* form = new QFormLayout(fields_);
  form->setContentsMargins(0, 0, 0, 0);
  QStringList kinds;
  for (const char* kind : kKindNames) kinds << QLatin1String(kind);
  profile_ = choice(QStringLiteral("Rule Profile"), {}, fields_);
  kind_ = choice(QStringLiteral("Rule Condition"), kinds, fields_);
  form->addRow(QStringLiteral("Profile"), profile_);
  form->addRow(QStringLiteral("When"), kind_);

  // Pages must be added in the order of RuleCondition's alternatives: showCurrent() uses the
  // condition's index both as the row of kind_ and as the page number. kKindNames and
  // defaultCondition() follow the same order, so the four change together.
  pages_ = new QStackedWidget(fields_);
  auto* timePage = new QWidget(pages_);
  auto* timeForm = new QFormLayout(timePage);
  timeForm->setContentsMargins(0, 0, 0, 0);
  auto* dayRow = new QHBoxLayout;
  dayRow->setSpacing(4);
  // As filter chips: a chosen day is filled, so that the week reads at a glance.
  timePage->setStyleSheet(
      QStringLiteral("QToolButton { border: 1px solid %1; border-radius: 8px; padding: 4px 8px; "
                     "background: transparent; color: %2; }"
                     "QToolButton:hover { background: rgba(73, 69, 79, 20); }"
                     "QToolButton:checked { background: %3; border-color: %3; color: %4; }"
                     "QToolButton[keyboardFocus=\"true\"]:focus { border: 2px solid %5; "
                     "padding: 3px 7px; }")
          .arg(QColor(theme::kOutline).name(), QColor(theme::kOnSurfaceVariant).name(),
               QColor(theme::kSecondaryContainer).name(),
               QColor(theme::kOnSecondaryContainer).name(), QColor(theme::kPrimary).name()));
  for (int day = 0; day < 7; ++day) {
    auto* button = new QToolButton(timePage);
    button->setText(QLatin1String(kShortDays[day]));
    button->setAccessibleName(QLatin1String(kLongDays[day]));
    button->setCheckable(true);
    button->setAutoRaise(false);
    // The index in days_ is the day's bit number, which showCurrent() and timeEdited() rely on.
    days_[size_t(day)] = button;
    dayRow->addWidget(button);
    connect(button, &QToolButton::toggled, this, [this, button](bool on) {
      // A time rule holds on at least one day: the last day stays on.
      if (!on && std::none_of(days_.begin(), days_.end(),
                              [](const QToolButton* each) { return each->isChecked(); })) {
        // Without the blocker, switching the day back on would emit toggled again and report an
        // edit although nothing changed.
        const QSignalBlocker block(button);
        button->setChecked(true);
        return;
      }
      timeEdited();
    });
  }
  dayRow->addStretch(1);
  timeForm->addRow(QStringLiteral("Days"), dayRow);
  start_ = new QTimeEdit(timePage);
  start_->setDisplayFormat(QStringLiteral("HH:mm"));
  start_->setAccessibleName(QStringLiteral("Start Time"));
  end_ = new QTimeEdit(timePage);
  end_->setDisplayFormat(QStringLiteral("HH:mm"));
  end_->setAccessibleName(QStringLiteral("End Time"));
  timeForm->addRow(QStringLiteral("From"), start_);
  timeForm->addRow(QStringLiteral("To"), end_);
  timeForm->addRow(hint(QStringLiteral("An end before the start runs past midnight; a start equal "
                                       "to the end is the whole day."),
                        timePage));
  pages_->addWidget(timePage);

  auto* supplyPage = new QWidget(pages_);
  auto* supplyForm = new QFormLayout(supplyPage);
  supplyForm->setContentsMargins(0, 0, 0, 0);
  supply_ = choice(QStringLiteral("Fan Supply"),
                   {QStringLiteral("On USB power"), QStringLiteral("On its battery")}, supplyPage);
  supplyForm->addRow(QStringLiteral("The fan runs"), supply_);
  supplyForm->addRow(hint(QStringLiteral("Read from the fan's supply voltage: on USB power above "
                                         "%1 V, on its battery below %2 V.")
                              .arg(kFanOnUsbAboveVolts, 0, 'f', 1)
                              .arg(kFanOnBatteryBelowVolts, 0, 'f', 1),
                          supplyPage));
  pages_->addWidget(supplyPage);

  auto* batteryPage = new QWidget(pages_);
  auto* batteryForm = new QFormLayout(batteryPage);
  batteryForm->setContentsMargins(0, 0, 0, 0);
  volts_ = new QDoubleSpinBox(batteryPage);
  volts_->setAccessibleName(QStringLiteral("Battery Below"));
  volts_->setRange(FanBatteryBelow::kMinVolts, FanBatteryBelow::kMaxVolts);
  volts_->setSingleStep(FanBatteryBelow::kStepVolts);
  volts_->setDecimals(2);
  volts_->setSuffix(QStringLiteral(" V"));
  // The value is reported once typing is finished, not at each key, so a half-typed voltage never
  // becomes part of the rule.
  volts_->setKeyboardTracking(false);
  volts_->setToolTip(QStringLiteral("From %1 to %2 V")
                         .arg(FanBatteryBelow::kMinVolts, 0, 'f', 2)
                         .arg(FanBatteryBelow::kMaxVolts, 0, 'f', 2));
  batteryForm->addRow(QStringLiteral("The fan's battery below"), volts_);
  batteryForm->addRow(hint(QStringLiteral("It counts as low again only once it has risen %1 V "
                                          "above this.")
                               .arg(kFanBatteryHysteresisVolts, 0, 'f', 1),
                           batteryPage));
  pages_->addWidget(batteryPage);

  auto* powerPage = new QWidget(pages_);
  auto* powerForm = new QFormLayout(powerPage);
  powerForm->setContentsMargins(0, 0, 0, 0);
  power_ = choice(QStringLiteral("Computer Power"),
                  {QStringLiteral("On AC power"), QStringLiteral("On battery")}, powerPage);
  powerForm->addRow(QStringLiteral("The computer runs"), power_);
  pages_->addWidget(powerPage);

  auto* appearsPage = new QWidget(pages_);
  auto* appearsLayout = new QVBoxLayout(appearsPage);
  appearsLayout->setContentsMargins(0, 0, 0, 0);
  appearsLayout->addWidget(hint(
      QStringLiteral("Holds once each time the fan is connected or comes back."), appearsPage));
  appearsLayout->addStretch(1);
  pages_->addWidget(appearsPage);
  form->addRow(pages_);
  layout->addWidget(fields_);

  // Fires for the user's choice and for setCurrentRow() calls made without a blocker; add() and
  // move() count on that to refill the form.
  connect(list_, &QListWidget::currentRowChanged, this, [this] {
    showCurrent();
    updateButtons();
  });
  connect(add_, &QPushButton::clicked, this, &RulesEditor::add);
  connect(remove_, &QPushButton::clicked, this, &RulesEditor::remove);
  connect(up_, &QPushButton::clicked, this, [this] { move(-1); });
  connect(down_, &QPushButton::clicked, this, [this] { move(1); });
  // The name is taken from the item's data, because the visible text of a missing profile has
  // "(missing)" added. activated comes only from the user's choice, not from filling the box.
  connect(profile_, &QComboBox::activated, this,
          [this](int index) { setProfile(currentRule(), profile_->itemData(index).toString()); });
  connect(kind_, &QComboBox::activated, this, &RulesEditor::kindChosen);
  // timeChanged also fires when code sets the time, which is why showCurrent() blocks both time
  // fields.
  connect(start_, &QTimeEdit::timeChanged, this, &RulesEditor::timeEdited);
  connect(end_, &QTimeEdit::timeChanged, this, &RulesEditor::timeEdited);
  connect(supply_, &QComboBox::activated, this, [this](int index) {
    commit(currentRule(),
           FanSupply{index == 0 ? FanSupply::Source::Usb : FanSupply::Source::Battery});
  });
  connect(volts_, &QDoubleSpinBox::valueChanged, this,
          [this](double volts) { commit(currentRule(), FanBatteryBelow{volts}); });
  connect(power_, &QComboBox::activated, this, [this](int index) {
    commit(currentRule(), ComputerPowerIs{index == 0 ? ComputerPowerIs::Source::Ac
                                                     : ComputerPowerIs::Source::Battery});
  });
  // Brings the form, the hint for an empty list and the buttons in line with having no rules.
  rebuildList(true);
}

// rendered_ holds the rules last taken from a state, rules_ the working copy. Say both are A and
// the user edits to B: a state still carrying A is not external, so B stays; one carrying B is
// taken over without refilling the fields; one carrying C replaces both and refills them. A state
// with a problem always replaces the working copy.
void RulesEditor::render(const RulesEditorState& state) {
  const bool external = state.rules != rendered_ || !state.problem.isEmpty();
  // The echo of this editor's own edit, or new standings, leave the field being edited alone.
  const bool refreshFields = (external && state.rules != rules_) ||
                             state.profiles != state_.profiles || state.problem != state_.problem;
  // Assigned only after the comparisons above, which need the previous profiles and problem.
  state_ = state;
  if (external) {
    rendered_ = state.rules;
    rules_ = state.rules;
  }
  problem_->setText(state.problem.isEmpty()
                        ? QString()
                        : QStringLiteral("The rules file cannot be used: %1. No rule runs until "
                                         "it is mended or removed; it is not changed here.")
                              .arg(state.problem));
  problem_->setAccessibleDescription(problem_->text());
  problem_->setVisible(!state.problem.isEmpty());
  rebuildList(refreshFields);
}

// Gives -1 when no row is current or the row has no matching rule; the editing methods treat that
// as nothing to do.
int RulesEditor::currentRule() const {
  const int row = list_->currentRow();
  return row >= 0 && row < rules_.rules.size() ? row : -1;
}

void RulesEditor::selectRule(int index) { list_->setCurrentRow(index); }

// An empty result means the rule's profile exists and can be used. Usable entries are searched
// first, so a match there wins over a broken file.
QString RulesEditor::brokenReason(const Rule& rule) const {
  for (const ProfileEntry& entry : state_.profiles) {
    if (!entry.broken() && sameProfileName(entry.profile->name, rule.profile)) return {};
  }
  const QString fileName = profileFileName(rule.profile);
  for (const ProfileEntry& entry : state_.profiles) {
    // A broken entry has no profile to take a name from, so it is matched by the file name that
    // the rule's profile name maps to.
    if (entry.broken() && QFileInfo(entry.path).fileName() == fileName) {
      return QStringLiteral("the profile \"%1\" cannot be used").arg(rule.profile);
    }
  }
  return QStringLiteral("no profile \"%1\"").arg(rule.profile);
}

// Redraws every row from rules_ and keeps the current row number where it can. Pass true when the
// rule at that number, or what the form offers for it, may have changed; pass false to leave a
// field in use undisturbed.
void RulesEditor::rebuildList(bool refreshFields) {
  const int row = list_->currentRow();
  {
    // Clearing and reselecting would otherwise run showCurrent() in the middle of the rebuild,
    // refilling the form even when the caller asked to leave it.
    const QSignalBlocker block(list_);
    list_->clear();
    // Standings are matched to rules by position, so they count only if they belong to exactly
    // this list. After a local edit the marks disappear until a state with the new rules arrives.
    const bool standingsKnown =
        state_.standings.size() == rules_.rules.size() && state_.rules == rules_;
    bool wonAlready = false;
    for (qsizetype i = 0; i < rules_.rules.size(); ++i) {
      const Rule& rule = rules_.rules[i];
      const QString text = QStringLiteral("%1. %2").arg(i + 1).arg(switchReason(rule));
      const QString broken = brokenReason(rule);
      QString mark;
      if (!broken.isEmpty()) {
        mark = QStringLiteral("broken: ") + broken;
      } else if (standingsKnown) {
        const RuleStanding::State standing = state_.standings[i].state;
        // Only the first holding rule gets the mark, and a broken one never reaches this test. If
        // rule 1 is broken and rules 2 and 3 both hold, rule 2 shows "wins now" and rule 3 shows
        // nothing.
        if (standing == RuleStanding::State::Holds && !wonAlready) {
          mark = QStringLiteral("wins now");
          wonAlready = true;
        } else {
          mark = standingText(standing);
        }
      }
      auto* item = new QListWidgetItem(
          mark.isEmpty() ? text : text + QStringLiteral("  (") + mark + u')', list_);
      item->setData(Qt::AccessibleTextRole, text);
      item->setData(Qt::AccessibleDescriptionRole, mark);
      if (!broken.isEmpty()) {
        item->setForeground(theme::color(theme::kError));
        item->setToolTip(QStringLiteral("Skipped: ") + broken);
      }
    }
    // std::clamp needs its lower bound not to exceed the upper, which an empty list would break.
    // Otherwise, removing the last of three rules turns row 2 into row 1, and no selection (-1)
    // becomes row 0.
    if (!rules_.rules.isEmpty()) {
      list_->setCurrentRow(std::clamp(row, 0, int(rules_.rules.size()) - 1));
    }
  }
  // The list's signal was blocked, so a changed row number has to refill the form here. A
  // different rule under the same number goes unnoticed by this test, which is why remove() passes
  // true.
  if (refreshFields || list_->currentRow() != row) showCurrent();
  updateButtons();
}

// Writes the current rule into the form. Fields whose signals also fire on programmatic changes
// are blocked, so showing a rule never edits it.
void RulesEditor::showCurrent() {
  const int row = currentRule();
  fields_->setEnabled(row >= 0 && state_.problem.isEmpty());
  fields_->setVisible(row >= 0);
  empty_->setVisible(rules_.rules.isEmpty() && state_.problem.isEmpty());
  // With no rule to show, the fields keep their old values, hidden by the lines above.
  if (row < 0) return;
  const Rule& rule = rules_.rules[row];
  const QSignalBlocker blockProfile(profile_);
  profile_->clear();
  bool listed = false;
  for (const ProfileEntry& entry : state_.profiles) {
    if (entry.broken()) continue;
    profile_->addItem(entry.profile->name, entry.profile->name);
    if (sameProfileName(entry.profile->name, rule.profile)) {
      profile_->setCurrentIndex(profile_->count() - 1);
      listed = true;
    }
  }
  // A rule naming an unknown or broken profile keeps that name as the first choice, so viewing the
  // rule does not move it to another profile. For "Night" the box shows "Night (missing)" while
  // its data stays "Night".
  if (!listed) {
    profile_->insertItem(0, QStringLiteral("%1 (missing)").arg(rule.profile), rule.profile);
    profile_->setCurrentIndex(0);
  }
  const QSignalBlocker blockKind(kind_);
  // The variant's index picks both the kind and the page. FanAppears has no fields, so no branch
  // below handles it.
  const int kind = int(rule.condition.index());
  kind_->setCurrentIndex(kind);
  pages_->setCurrentIndex(kind);
  if (const auto* window = std::get_if<TimeWindow>(&rule.condition)) {
    for (int day = 0; day < 7; ++day) {
      // Unblocked, going from a Monday-only rule to a Tuesday-only one would fail: unchecking
      // Monday leaves no day on, and the toggled handler would switch it back on.
      const QSignalBlocker block(days_[size_t(day)]);
      // Days of 0x1f, bits 0 to 4, check Monday to Friday and uncheck the weekend.
      days_[size_t(day)]->setChecked((window->days >> day) & 1u);
    }
    // Both blockers stand before either time is set; otherwise setting the start would commit the
    // new start together with the previous rule's end.
    const QSignalBlocker blockStart(start_);
    const QSignalBlocker blockEnd(end_);
    start_->setTime(window->start);
    end_->setTime(window->end);
  } else if (const auto* supply = std::get_if<FanSupply>(&rule.condition)) {
    const QSignalBlocker block(supply_);
    supply_->setCurrentIndex(supply->source == FanSupply::Source::Usb ? 0 : 1);
  } else if (const auto* below = std::get_if<FanBatteryBelow>(&rule.condition)) {
    // The spin box rounds to two decimals and limits the value to its range. With signals blocked,
    // such an adjustment stays in the display and the rule keeps its own value until it is edited.
    const QSignalBlocker block(volts_);
    volts_->setValue(below->volts);
  } else if (const auto* power = std::get_if<ComputerPowerIs>(&rule.condition)) {
    const QSignalBlocker block(power_);
    power_->setCurrentIndex(power->source == ComputerPowerIs::Source::Ac ? 0 : 1);
  }
}

// A problem with the rules file disables the list and all four buttons. Add also needs a usable
// profile, since a new rule has to name one, and room below kMaxRules.
void RulesEditor::updateButtons() {
  const bool editable = state_.problem.isEmpty();
  const int row = currentRule();
  const bool anyProfile = std::any_of(state_.profiles.begin(), state_.profiles.end(),
                                      [](const ProfileEntry& entry) { return !entry.broken(); });
  add_->setEnabled(editable && anyProfile && rules_.rules.size() < kMaxRules);
  add_->setToolTip(anyProfile ? QString() : QStringLiteral("Save a profile first"));
  remove_->setEnabled(editable && row >= 0);
  up_->setEnabled(editable && row > 0);
  down_->setEnabled(editable && row >= 0 && row + 1 < rules_.rules.size());
  list_->setEnabled(editable);
}

void RulesEditor::commit(int row, const RuleCondition& condition) {
  // An equal condition ends here, so choosing the value already set neither rebuilds the list nor
  // emits a signal.
  if (row < 0 || rules_.rules[row].condition == condition) return;
  // Must be worked out before the assignment overwrites the old kind. A new kind needs another
  // page filled; within the same kind, such as a start moved from 22:00 to 23:00, only the list
  // row is redrawn and the field in use is left alone.
  const bool otherKind = rules_.rules[row].condition.index() != condition.index();
  rules_.rules[row].condition = condition;
  rebuildList(otherKind);
  emit rulesEdited(rules_);
}

void RulesEditor::setProfile(int row, const QString& profile) {
  if (row < 0 || profile.isEmpty() || rules_.rules[row].profile == profile) return;
  rules_.rules[row].profile = profile;
  // Refilling the form also drops the "(missing)" choice once a usable profile has been picked.
  rebuildList(true);
  emit rulesEdited(rules_);
}

void RulesEditor::kindChosen(int kind) {
  const int row = currentRule();
  // Choosing the same kind again must stop here, or the rule's values would be replaced by the
  // defaults. Choosing another kind does discard them.
  if (row < 0 || kind == int(rules_.rules[row].condition.index())) return;
  commit(row, defaultCondition(kind));
}

// Reads the days and both times together and commits them as one window, whichever of them
// changed. Monday, Wednesday and Friday give 1 + 4 + 16 = 21.
void RulesEditor::timeEdited() {
  const int row = currentRule();
  // A signal from the time page must not turn a rule of another kind into a time rule.
  if (row < 0 || !std::holds_alternative<TimeWindow>(rules_.rules[row].condition)) return;
  TimeWindow window;
  // The loop only adds bits, so it has to start with no day set.
  window.days = 0;
  for (int day = 0; day < 7; ++day) {
    if (days_[size_t(day)]->isChecked()) window.days |= 1u << day;
  }
  window.start = start_->time();
  window.end = end_->time();
  commit(row, window);
}

void RulesEditor::add() {
  QString profile;
  // The first usable profile in the state's order is the starting choice; with none, nothing is
  // added.
  for (const ProfileEntry& entry : state_.profiles) {
    if (!entry.broken()) {
      profile = entry.profile->name;
      break;
    }
  }
  if (profile.isEmpty() || rules_.rules.size() >= kMaxRules) return;
  rules_.rules.append(Rule{profile, defaultCondition(0)});
  rebuildList(false);
  // Selecting the new row refills the form through currentRowChanged. For the very first rule,
  // rebuildList() has already moved from no row to row 0 and filled it, so this call changes
  // nothing.
  list_->setCurrentRow(int(rules_.rules.size()) - 1);
  emit rulesEdited(rules_);
}

void RulesEditor::remove() {
  const int row = currentRule();
  if (row < 0) return;
  rules_.rules.removeAt(row);
  // The row number often stays the same while the rule under it does not: removing row 0 of three
  // leaves row 0 showing the former second rule. Hence the forced refill.
  rebuildList(true);
  emit rulesEdited(rules_);
}

void RulesEditor::move(int by) {
  const int row = currentRule();
  const int to = row + by;
  // The row test also covers having no selection: -1 moved by 1 would give a valid target of 0.
  if (row < 0 || to < 0 || to >= rules_.rules.size()) return;
  rules_.rules.swapItemsAt(row, to);
  rebuildList(false);
  // The rebuild leaves the old row number current, so the selection follows the moved rule only
  // here. The row change then fills the form with that same rule.
  list_->setCurrentRow(to);
  emit rulesEdited(rules_);
}

}  // namespace aerolux
