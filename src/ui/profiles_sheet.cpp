/*
 * Builds the profiles dialog and redraws it from each state handed to render(), which replaces the
 * list rows, restores the selection by name and passes the rules and start options on to their own
 * widgets. The buttons change no profile themselves: they emit signals carrying the selected name,
 * the trimmed text of the name field, or both. The bare profile name travels in each usable row's
 * item data, and selectedName() reads it back for the buttons, the delete question and the next
 * render. updateButtons() combines that selection, the name field and the stored state, so it runs
 * after a change to any of them.
 */
#include "profiles_sheet.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include "fan_limits.h"
#include "rules_editor.h"
#include "status_message.h"
#include "theme.h"

namespace aerolux {
namespace {

// The visible title may carry a suffix such as "(active)", so the bare name is kept apart from it.
// Broken rows leave this role unset, which makes them read as an empty name.
constexpr int kNameRole = Qt::UserRole;

QLabel* rowLabel(const QString& text, int pixelSize, QRgb color, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFont(theme::textFont(pixelSize));
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, theme::color(color));
  label->setPalette(palette);
  // Names and problems come from files, so text that looks like markup must appear as typed, not
  // be rendered.
  label->setTextFormat(Qt::PlainText);
  return label;
}

}  // namespace

// Joins the parts that apply with a middle dot. Gear 2 with PWM 30 for gear 1 and 45 for gear 3,
// plus a stored curve that is not running, gives "Gear 2 · PWM 1=30 3=45 · curve".
QString profileSummary(const Profile& profile) {
  QStringList parts;
  if (profile.runsCurve()) {
    // The curve is dereferenced without a test, so runsCurve() may be true only when a curve is
    // present.
    parts << QStringLiteral("Natural wind, %1 s").arg(profile.curve->cycleSeconds);
  } else {
    parts << QStringLiteral("Gear %1").arg(profile.gear);
  }
  QStringList pwm;
  for (int gear = FanLimits::kGears.min; gear <= FanLimits::kGears.max; ++gear) {
    // Gear numbers start at 1 and the array at 0. A gear without a value of its own is left out of
    // the text.
    if (const auto& value = profile.gearPwm[gear - 1])
      pwm << QStringLiteral("%1=%2").arg(gear).arg(*value);
  }
  if (!pwm.isEmpty()) parts << QStringLiteral("PWM ") + pwm.join(u' ');
  if (profile.curve && !profile.runsCurve()) parts << QStringLiteral("curve");
  return parts.join(QStringLiteral(" \u00b7 "));
}

CurvePreview::CurvePreview(QWidget* parent) : QWidget(parent) {
  setFixedSize(sizeHint());
  setAccessibleName(QString());
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CurvePreview::setPoints(QList<double> points) {
  if (points_ == points) return;
  points_ = std::move(points);
  update();
}

void CurvePreview::paintEvent(QPaintEvent*) {
  // Fewer than two points make no line, and a single one would divide by zero in the spacing
  // below.
  if (points_.size() < 2) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF area = QRectF(rect()).adjusted(2, 3, -2, -3);
  const double span = FanLimits::kPointMax - FanLimits::kPointMin;
  QPainterPath path;
  for (qsizetype i = 0; i < points_.size(); ++i) {
    // Points are spread evenly across the width, and y is flipped because widget coordinates grow
    // downwards. At 72 by 28 the area runs from x 2 to 70 and y 3 to 25: with ten points, the
    // fourth lies at 2 + 68 * 3 / 9, about 24.7, a value of kPointMin sits at y 25 and kPointMax
    // at y 3.
    const QPointF at(area.left() + area.width() * double(i) / double(points_.size() - 1),
                     area.bottom() - area.height() * (points_[i] - FanLimits::kPointMin) / span);
    if (i == 0) {
      path.moveTo(at);
    } else {
      path.lineTo(at);
    }
  }
  painter.setPen(QPen(theme::primaryColor(), 1.5));
  painter.drawPath(path);
}

ProfilesSheet::ProfilesSheet(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Profiles"));
  setAccessibleName(QStringLiteral("Profiles"));
  setWindowModality(Qt::WindowModal);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 24, 24, 16);
  layout->setSpacing(12);
  layout->addWidget(rowLabel(QStringLiteral("Profiles"), 22, theme::kOnSurface, this));

  // The profiles on the left, the rules that choose among them on the right.
  auto* columns = new QHBoxLayout;
  columns->setSpacing(24);
  auto* profileColumn = new QVBoxLayout;
  profileColumn->setSpacing(12);
  columns->addLayout(profileColumn, 1);
  layout->addLayout(columns, 1);

  list_ = new QListWidget(this);
  list_->setAccessibleName(QStringLiteral("Profiles"));
  list_->setMinimumSize(420, 220);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  profileColumn->addWidget(list_, 1);

  auto* nameRow = new QHBoxLayout;
  auto* nameLabel = new QLabel(QStringLiteral("Name"), this);
  name_ = new QLineEdit(this);
  name_->setAccessibleName(QStringLiteral("Profile Name"));
  name_->setMaxLength(64);
  name_->setPlaceholderText(QStringLiteral("A name for Save current as, Rename or Import"));
  nameLabel->setBuddy(name_);
  nameRow->addWidget(nameLabel);
  nameRow->addWidget(name_, 1);
  profileColumn->addLayout(nameRow);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  apply_ = new QPushButton(QStringLiteral("Apply"), this);
  save_ = new QPushButton(QStringLiteral("Save current as..."), this);
  rename_ = new QPushButton(QStringLiteral("Rename"), this);
  delete_ = new QPushButton(QStringLiteral("Delete"), this);
  import_ = new QPushButton(QStringLiteral("Import a curve file..."), this);
  for (QPushButton* button : {apply_, save_, rename_, delete_, import_}) {
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter in the name field
    // could then press one of these.
    button->setAutoDefault(false);
    buttons->addWidget(button);
  }
  buttons->addStretch(1);
  profileColumn->addLayout(buttons);

  start_ = new StartOptionsGroup(this);
  profileColumn->addWidget(start_);
  connect(start_, &StartOptionsGroup::edited, this, &ProfilesSheet::startOptionsEdited);

  rules_ = new RulesEditor(this);
  columns->addWidget(rules_, 1);
  connect(rules_, &RulesEditor::rulesEdited, this, &ProfilesSheet::rulesEdited);

  outcome_ = new StatusMessage(this);
  layout->addWidget(outcome_);

  auto* close = new QDialogButtonBox(QDialogButtonBox::Close, this);
  // Close has the reject role, so its click arrives as rejected().
  connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(close);

  // A usable row puts its name in the field, ready to be edited for Rename; no row or a broken one
  // leaves the typed text alone. The buttons are updated explicitly because setText() emits
  // nothing when the text is already the same.
  connect(list_, &QListWidget::currentRowChanged, this, [this] {
    const QString name = selectedName();
    if (!name.isEmpty()) name_->setText(name);
    updateButtons();
  });
  // Activating a row goes through the Apply button, so it obeys the same conditions as a click
  // there.
  connect(list_, &QListWidget::itemActivated, this, [this] {
    if (apply_->isEnabled()) apply_->click();
  });
  connect(name_, &QLineEdit::textChanged, this, &ProfilesSheet::updateButtons);
  connect(apply_, &QPushButton::clicked, this, [this] { emit applyRequested(selectedName()); });
  connect(save_, &QPushButton::clicked, this,
          [this] { emit saveCurrentRequested(name_->text().trimmed()); });
  connect(rename_, &QPushButton::clicked, this,
          [this] { emit renameRequested(selectedName(), name_->text().trimmed()); });
  connect(delete_, &QPushButton::clicked, this, &ProfilesSheet::askDelete);
  connect(import_, &QPushButton::clicked, this,
          [this] { emit importRequested(name_->text().trimmed()); });
  // With the default state, no selection and no name, all five action buttons start disabled.
  updateButtons();
}

void ProfilesSheet::render(const ProfilesSheetState& state) {
  // Must be read before clear(), which drops the items that hold the names.
  const QString selected = selectedName();
  // Stored before the list changes, because row changes below can run updateButtons(), which reads
  // state_.
  state_ = state;
  list_->clear();
  for (const ProfileEntry& entry : state.entries) {
    auto* item = new QListWidgetItem(list_);
    auto* row = new QWidget(list_);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(8, 6, 8, 6);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    QString title = entry.title();
    QString second;
    if (entry.broken()) {
      // The row's title is the file's name; the reason need not repeat its whole path.
      QString problem = entry.problem;
      if (problem.startsWith(entry.path + QStringLiteral(": "))) {
        // The 2 skips the colon and the space after the path: "a/b.txt: bad gear" with the path
        // "a/b.txt" leaves "bad gear".
        problem = problem.mid(entry.path.size() + 2);
      }
      second = QStringLiteral("Cannot be used: ") + problem;
    } else {
      second = profileSummary(*entry.profile);
      if (entry.profile->name == state.active) {
        title += state.activeChanged ? QStringLiteral("  (active, changed)")
                                     : QStringLiteral("  (active)");
      }
      item->setData(kNameRole, entry.profile->name);
    }
    auto* titleLabel = rowLabel(title, 15, theme::kOnSurface, row);
    auto* secondLabel =
        rowLabel(second, 13, entry.broken() ? theme::kError : theme::kOnSurfaceVariant, row);
    secondLabel->setWordWrap(true);
    texts->addWidget(titleLabel);
    texts->addWidget(secondLabel);
    rowLayout->addLayout(texts, 1);
    if (!entry.broken() && entry.profile->curve) {
      auto* preview = new CurvePreview(row);
      preview->setPoints(entry.profile->curve->points);
      rowLayout->addWidget(preview);
    }
    // Screen readers read the item: its name and its second line.
    item->setData(Qt::AccessibleTextRole, title);
    item->setData(Qt::AccessibleDescriptionRole, second);
    // A broken row's tooltip keeps the full problem, including the path cut from the visible line.
    item->setToolTip(entry.broken() ? entry.problem : second);
    // The item has no text of its own to be measured, so without this hint the row would not be
    // given the height its widget needs.
    item->setSizeHint(row->sizeHint());
    list_->setItemWidget(item, row);
  }
  // With entries present the line is left as it is, so a new state does not wipe the outcome of
  // the last action.
  if (state.entries.isEmpty()) {
    outcome_->setMessage(QStringLiteral("No profiles yet: choose a fan, set it up, and save it "
                                        "with a name."),
                         StatusMessage::Kind::Status);
  }
  // Keeps the user's row across the rebuild and falls back to the active profile when nothing
  // usable was selected. If the kept name is gone, for example after a delete, select() sets no
  // row.
  select(selected.isEmpty() ? state.active : selected);
  // Needed even if no row changed: fanReady may differ in the new state.
  updateButtons();
  rules_->render({state.rules, state.entries, state.rulesProblem, state.ruleStandings});
  QStringList usable;
  for (const ProfileEntry& entry : state.entries) {
    if (!entry.broken()) usable << entry.profile->name;
  }
  start_->render(state.start, usable, state.trayShown);
}

void ProfilesSheet::showOutcome(const QString& message, bool failed) {
  outcome_->setMessage(message, failed ? StatusMessage::Kind::Error : StatusMessage::Kind::Status);
}

QString ProfilesSheet::selectedName() const {
  const QListWidgetItem* item = list_->currentItem();
  return item ? item->data(kNameRole).toString() : QString();
}

void ProfilesSheet::select(const QString& name) {
  for (int row = 0; row < list_->count(); ++row) {
    // The test for an empty name matters because broken rows also read as empty and would
    // otherwise match it.
    if (!name.isEmpty() && list_->item(row)->data(kNameRole).toString() == name) {
      list_->setCurrentRow(row);
      return;
    }
  }
}

// Only Apply and Save need a fan; Import needs just a name. Rename also needs a name that differs
// from the selected one, and the comparison is case-sensitive, so "night" to "Night" is allowed.
void ProfilesSheet::updateButtons() {
  const bool selected = !selectedName().isEmpty();
  const bool named = !name_->text().trimmed().isEmpty();
  apply_->setEnabled(selected && state_.fanReady);
  save_->setEnabled(named && state_.fanReady);
  rename_->setEnabled(selected && named && name_->text().trimmed() != selectedName());
  delete_->setEnabled(selected);
  import_->setEnabled(named);
}

void ProfilesSheet::askDelete() {
  const QString name = selectedName();
  if (name.isEmpty()) return;
  // At most one question is open. The box deletes itself on closing and the QPointer then turns
  // null, so this test never sees a dangling pointer.
  if (confirm_) confirm_->close();
  confirm_ = new QMessageBox(QMessageBox::Question, QStringLiteral("Delete profile"),
                             QStringLiteral("Delete the profile \"%1\"?").arg(name),
                             QMessageBox::Yes | QMessageBox::Cancel, this);
  confirm_->setAttribute(Qt::WA_DeleteOnClose);
  // The name is captured by value: a new state or another selection while the question is open
  // cannot change which profile is deleted.
  connect(confirm_, &QMessageBox::finished, this, [this, name](int answer) {
    if (answer == QMessageBox::Yes) emit deleteRequested(name);
  });
  // open() returns at once; the answer arrives later through finished().
  confirm_->open();
}

}  // namespace aerolux
