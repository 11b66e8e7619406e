/*
 * Shows the start options as three check boxes and a profile list, and reports a user's choice as
 * a full set of options through edited. The constructor builds and connects the widgets; render
 * stores the given options in options_ and brings the widgets in line with them. The handlers
 * change a copy of options_, never options_ itself, so a choice becomes the base for the next one
 * only once render is called with it. The free helpers describe the list's entries as plain
 * values, which lets render compare the wanted list with what the box holds.
 */
#include "start_options.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QSignalBlocker>

#include "profile_name.h"
#include "theme.h"

namespace aerolux {
namespace {

// One entry of the profile list: text is what the user reads, name is the item data handed back on
// a choice. Equality covers all three fields, and render relies on it to notice a changed list.
struct ProfileItem {
  QString text;
  QString name;
  bool missing = false;

  friend bool operator==(const ProfileItem&, const ProfileItem&) = default;
};

// None comes first with an empty name, so the result is never empty. With profiles A and B and a
// chosen C that matches neither, the entries are None, A, B and "C (missing)", the last still
// carrying the plain name C.
QList<ProfileItem> itemsFor(const StartOptions& options, const QStringList& profiles) {
  QList<ProfileItem> items{{QStringLiteral("None"), QString()}};
  bool found = options.profile.isEmpty();
  for (const QString& name : profiles) {
    items.append({name, name});
    found = found || sameProfileName(name, options.profile);
  }
  if (!found) {
    items.append({QStringLiteral("%1 (missing)").arg(options.profile), options.profile, true});
  }
  return items;
}

// Reads the entries back from the box. The foreground colour doubles as the missing flag, because
// render sets that role on missing entries alone.
QList<ProfileItem> itemsOf(const QComboBox& box) {
  QList<ProfileItem> items;
  for (int i = 0; i < box.count(); ++i) {
    items.append({box.itemText(i), box.itemData(i).toString(),
                  box.itemData(i, Qt::ForegroundRole).isValid()});
  }
  return items;
}

QString missingText(const QString& name) {
  return QStringLiteral(
             "There is no profile \"%1\" any more: nothing is applied at start until "
             "it is back or another is chosen.")
      .arg(name);
}

const QString kKeepRunningText = QStringLiteral(
    "Closing the window hides it to the tray; choose Quit in the tray icon's menu to end aerolux.");
const QString kNoTrayText =
    QStringLiteral("There is no tray on this desktop now: closing the window ends aerolux.");

}  // namespace

StartOptionsGroup::StartOptionsGroup(QWidget* parent)
    : QGroupBox(QStringLiteral("At start"), parent) {
  setAccessibleName(QStringLiteral("At start"));
  auto* layout = new QFormLayout(this);
  layout->setContentsMargins(12, 8, 12, 8);
  layout->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);

  openLastFan_ = new QCheckBox(QStringLiteral("Open the last used fan"), this);
  openLastFan_->setAccessibleName(QStringLiteral("Open Last Fan at Start"));
  layout->addRow(openLastFan_);

  profile_ = new QComboBox(this);
  profile_->setAccessibleName(QStringLiteral("Profile at Start"));
  profile_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  profile_->setMinimumContentsLength(12);
  auto* label = new QLabel(QStringLiteral("Apply a profile"), this);
  label->setBuddy(profile_);
  layout->addRow(label, profile_);

  startAtLogin_ = new QCheckBox(QStringLiteral("Start at login"), this);
  startAtLogin_->setAccessibleName(QStringLiteral("Start at Login"));
  startAtLogin_->setToolTip(
      QStringLiteral("Starts aerolux in the tray when you log in, opening the last used fan."));
  startAtLogin_->setAccessibleDescription(startAtLogin_->toolTip());
  layout->addRow(startAtLogin_);

  keepRunning_ = new QCheckBox(QStringLiteral("Keep running when the window closes"), this);
  keepRunning_->setAccessibleName(QStringLiteral("Keep Running When Closed"));
  layout->addRow(keepRunning_);

  connect(startAtLogin_, &QCheckBox::clicked, this, [this](bool on) {
    StartOptions next = options_;
    next.startAtLogin = on;
    emit edited(next);
  });
  connect(keepRunning_, &QCheckBox::clicked, this, [this](bool on) {
    StartOptions next = options_;
    next.keepRunning = on;
    emit edited(next);
  });
  connect(openLastFan_, &QCheckBox::clicked, this, [this](bool on) {
    StartOptions next = options_;
    next.openLastFan = on;
    emit edited(next);
  });
  // Only the user's choice: a render that moves the selection tells nothing.
  connect(profile_, &QComboBox::activated, this, [this](int index) {
    StartOptions next = options_;
    next.profile = profile_->itemData(index).toString();
    // The signal also fires when the current entry is picked again; the options are then unchanged
    // and nothing is emitted.
    if (next != options_) emit edited(next);
  });
}

void StartOptionsGroup::render(const StartOptions& options, const QStringList& profiles,
                               bool trayShown) {
  options_ = options;
  const QSignalBlocker blockBox(openLastFan_);
  const QSignalBlocker blockList(profile_);
  const QSignalBlocker blockLogin(startAtLogin_);
  const QSignalBlocker blockKeep(keepRunning_);
  openLastFan_->setChecked(options.openLastFan);
  startAtLogin_->setChecked(options.startAtLogin);
  keepRunning_->setChecked(options.keepRunning);
  // Without a tray the box is disabled, but its check mark still shows the stored option.
  keepRunning_->setEnabled(trayShown);
  keepRunning_->setToolTip(trayShown ? kKeepRunningText : kNoTrayText);
  keepRunning_->setAccessibleDescription(keepRunning_->toolTip());

  const QList<ProfileItem> items = itemsFor(options, profiles);
  // Rebuilt only when the list differs, so that a render while the list is open leaves it be.
  if (items != itemsOf(*profile_)) {
    profile_->clear();
    for (const ProfileItem& item : items) {
      profile_->addItem(item.text, item.name);
      if (item.missing) {
        const int at = profile_->count() - 1;
        profile_->setItemData(at, theme::color(theme::kError), Qt::ForegroundRole);
        profile_->setItemData(at, missingText(item.name), Qt::ToolTipRole);
      }
    }
  }
  // Entry 0, None, stands when no profile is chosen. A missing profile is found through its own
  // appended entry: with None, A, B, "C (missing)" and C chosen, current becomes 3.
  int current = 0;
  for (int i = 1; i < items.size(); ++i) {
    if (!options.profile.isEmpty() && sameProfileName(items[i].name, options.profile)) current = i;
  }
  profile_->setCurrentIndex(current);
  const bool missing = items[current].missing;
  profile_->setToolTip(missing ? missingText(options.profile) : QString());
  profile_->setAccessibleDescription(missing ? missingText(options.profile) : QString());
}

}  // namespace aerolux
