/*
 * Keeps a tray icon, its menu and its tooltip in step with the last TrayState given to render().
 * The menu exists from construction; the icon is made when the host watch signals, and makeIcon()
 * then replays the stored state_, so an earlier render is not lost. Choices go out as signals, and
 * the check marks of gears and profiles are put back to what state_ says. Setting those marks from
 * code causes no new choice, because Qt does not emit triggered for setChecked().
 */
#include "tray_presenter.h"

#include <QAction>
#include <QActionGroup>
#include <QSystemTrayIcon>

#include "notification_body.h"
#include "tray_host_watch.h"

namespace aerolux {
namespace {

constexpr int kTooltipPeriodMs = 1000;

QString gearItemText(int gear) {
  return gear == 0 ? QStringLiteral("No gear (natural wind)") : QStringLiteral("Gear %1").arg(gear);
}

// The order of the tests matters: a lost fan hides a battery value that may still be in the state,
// and an empty vbat leaves just the fan's name.
QString headerText(const TrayState& state) {
  if (state.fan.isEmpty()) return QStringLiteral("No fan chosen");
  if (state.fanLost) return QStringLiteral("%1: waiting for the fan").arg(state.fan);
  if (state.vbat.isEmpty()) return state.fan;
  return QStringLiteral("%1, battery %2").arg(state.fan, state.vbat);
}

void setTextIfChanged(QAction* action, const QString& text) {
  if (action->text() != text) action->setText(text);
}

}  // namespace

QString trayTooltip(const TrayState& state) {
  QStringList lines{QStringLiteral("aerolux")};
  if (state.fan.isEmpty()) {
    lines << QStringLiteral("No fan chosen");
  } else if (state.fanLost) {
    lines << QStringLiteral("%1: waiting for the fan").arg(state.fan);
  } else {
    lines << state.fan;
    if (state.gear) {
      lines << QStringLiteral("%1, PWM %2")
                   .arg(*state.gear == 0 ? QStringLiteral("Curve")
                                         : QStringLiteral("Gear %1").arg(*state.gear),
                        state.pwm);
      lines << QStringLiteral("Vbus %1, Vbat %2, Ibat %3").arg(state.vbus, state.vbat, state.ibat);
    }
  }
  if (!state.activeProfile.isEmpty()) {
    // Both texts go into one arg() call, so a profile name that itself contains %2 is not filled
    // in.
    lines << QStringLiteral("Profile: %1%2")
                 .arg(state.activeProfile,
                      state.profileChanged ? QStringLiteral(" (changed)") : QString());
  }
  if (state.applyFailed) lines << QStringLiteral("The last profile switch failed");
  if (state.rulesPaused) lines << QStringLiteral("Rules paused");
  QString text = lines.join(u'\n');
  // The three dots count towards the limit: a text of 140 characters is cut to 124 and ends up at
  // 127.
  if (text.size() > kMaxTooltipLength)
    text = text.left(kMaxTooltipLength - 3) + QStringLiteral("...");
  return text;
}

TrayPresenter::TrayPresenter(QObject* parent)
    : QObject(parent), host_(new TrayHostWatch(this)), body_(new NotificationBody(this)) {
  header_ = menu_.addAction(QString());
  header_->setEnabled(false);
  menu_.addSeparator();
  gears_ = new QActionGroup(this);
  gears_->setExclusive(true);
  // The position in gearItems_ is the gear number; renderMenu() relies on it.
  for (int gear = 0; gear <= 4; ++gear) {
    QAction* item = menu_.addAction(gearItemText(gear));
    item->setCheckable(true);
    gears_->addAction(item);
    gearItems_.append(item);
    connect(item, &QAction::triggered, this, [this, gear] {
      // The gear the fan already runs stays as it is.
      if (state_.gear != gear) emit gearChosen(gear);
      // Qt has already moved the check mark to the clicked item. With gear 2 running and 3
      // clicked, the mark returns to 2 until a state with gear 3 is rendered.
      renderMenu(state_);
    });
  }
  profilesStart_ = menu_.addSeparator();
  profiles_ = new QActionGroup(this);
  profiles_->setExclusive(true);
  profilesEnd_ = menu_.addSeparator();
  resumeRules_ = menu_.addAction(QStringLiteral("Resume rules"));
  resumeRules_->setVisible(false);
  connect(resumeRules_, &QAction::triggered, this, &TrayPresenter::resumeRulesRequested);
  startAtLogin_ = menu_.addAction(QStringLiteral("Start at login"));
  startAtLogin_->setCheckable(true);
  connect(startAtLogin_, &QAction::triggered, this, &TrayPresenter::startAtLoginToggled);
  keepRunning_ = menu_.addAction(QStringLiteral("Keep running when the window closes"));
  keepRunning_->setCheckable(true);
  connect(keepRunning_, &QAction::triggered, this, &TrayPresenter::keepRunningToggled);
  connect(&menu_, &QMenu::aboutToShow, this, &TrayPresenter::menuAboutToShow);
  menu_.addSeparator();
  QAction* open = menu_.addAction(QStringLiteral("Open aerolux"));
  connect(open, &QAction::triggered, this, &TrayPresenter::openRequested);
  QAction* quit = menu_.addAction(QStringLiteral("Quit"));
  connect(quit, &QAction::triggered, this, &TrayPresenter::quitRequested);

  tooltipTimer_.setSingleShot(true);
  connect(&tooltipTimer_, &QTimer::timeout, this, &TrayPresenter::setTooltipSoon);
  renderMenu(state_);
  connect(host_, &TrayHostWatch::hostAppeared, this, &TrayPresenter::makeIcon);
}

TrayPresenter::~TrayPresenter() = default;

bool TrayPresenter::visible() const { return icon_ && icon_->isVisible(); }

void TrayPresenter::makeIcon() {
  if (icon_) return;
  icon_ = new QSystemTrayIcon(this);
  icon_->setContextMenu(&menu_);
  connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason why) {
    if (why == QSystemTrayIcon::Trigger || why == QSystemTrayIcon::DoubleClick)
      emit openRequested();
  });
  // Forgetting the last look and tooltip makes render() write both to the new icon; doing so
  // before show() keeps it from appearing blank.
  look_.reset();
  tooltip_.clear();
  render(state_);
  icon_->show();
  emit trayAppeared();
}

void TrayPresenter::render(const TrayState& state) {
  state_ = state;
  renderMenu(state);
  if (!icon_) return;
  // A lost fan drops the gear even if the state still has one: fanLost with gear 3 gives the plain
  // glyph with the badge.
  const TrayIconLook look{state.fanLost ? std::nullopt : state.gear,
                          state.fanLost || state.applyFailed, state.rulesPaused};
  if (look_ != look) {
    look_ = look;
    icon_->setIcon(trayIcon(look));
  }
  setTooltipSoon();
}

// Writes the tooltip now or, within the period, leaves it to the timer, which calls this again. A
// change 300 ms after the last write waits about 700 ms; further changes leave the running timer
// alone, so steady telemetry cannot keep pushing the write back. The text is built from state_ on
// each call, so the late write shows the newest values.
void TrayPresenter::setTooltipSoon() {
  if (!icon_) return;
  const QString text = trayTooltip(state_);
  if (text == tooltip_) return;
  if (sinceTooltip_.isValid() && sinceTooltip_.elapsed() < kTooltipPeriodMs) {
    if (!tooltipTimer_.isActive()) {
      tooltipTimer_.start(int(kTooltipPeriodMs - sinceTooltip_.elapsed()));
    }
    return;
  }
  tooltip_ = text;
  icon_->setToolTip(text);
  sinceTooltip_.start();
}

void TrayPresenter::renderMenu(const TrayState& state) {
  setTextIfChanged(header_, headerText(state));
  const bool live = !state.fan.isEmpty() && !state.fanLost;
  for (int gear = 0; gear < gearItems_.size(); ++gear) {
    QAction* item = gearItems_[gear];
    if (item->isEnabled() != live) item->setEnabled(live);
    const bool checked = live && state.gear == gear;
    if (item->isChecked() != checked) item->setChecked(checked);
  }
  // An exclusive group keeps one item checked; with no gear known none is.
  if (!live || !state.gear) {
    if (QAction* checked = gears_->checkedAction()) checked->setChecked(false);
  }
  renderProfiles(state);
  if (resumeRules_->isVisible() != state.rulesPaused) resumeRules_->setVisible(state.rulesPaused);
}

void TrayPresenter::renderProfiles(const TrayState& state) {
  // Items are reused: only the count of them changes the menu's structure.
  while (profileItems_.size() < state.profiles.size()) {
    auto* item = new QAction(&menu_);
    item->setCheckable(true);
    profiles_->addAction(item);
    // Inserting before the closing separator keeps the items in list order, between the two
    // separators.
    menu_.insertAction(profilesEnd_, item);
    connect(item, &QAction::triggered, this, [this, item] {
      emit profileChosen(item->data().toString());
      renderProfiles(state_);
    });
    profileItems_.append(item);
  }
  while (profileItems_.size() > state.profiles.size()) {
    QAction* item = profileItems_.takeLast();
    profiles_->removeAction(item);
    menu_.removeAction(item);
    // A slot of profileChosen may render a shorter list while this item's own triggered signal is
    // still running, so the deletion waits for the event loop.
    item->deleteLater();
  }
  profilesStart_->setVisible(!state.profiles.isEmpty());
  // A profile needs an open fan to be applied to, as a gear does.
  const bool live = !state.fan.isEmpty() && !state.fanLost;
  for (qsizetype i = 0; i < state.profiles.size(); ++i) {
    QAction* item = profileItems_[i];
    if (item->isEnabled() != live) item->setEnabled(live);
    const QString& name = state.profiles[i];
    // Unlike a gear, the active profile stays checked while the fan is lost; its item is only
    // disabled.
    const bool active = name == state.activeProfile;
    const QString text =
        active && state.profileChanged ? QStringLiteral("%1 (changed)").arg(name) : name;
    setTextIfChanged(item, text);
    // The bare name is kept as data because the text may end in "(changed)"; the click handler
    // reads it from there, so a reused item reports its present profile.
    if (item->data().toString() != name) item->setData(name);
    if (item->isChecked() != active) item->setChecked(active);
  }
  if (!state.profiles.contains(state.activeProfile)) {
    if (QAction* checked = profiles_->checkedAction()) checked->setChecked(false);
  }
}

// setChecked() does not emit triggered, so showing the settings here does not send
// startAtLoginToggled or keepRunningToggled.
void TrayPresenter::setOptions(bool startAtLogin, bool keepRunning) {
  if (startAtLogin_->isChecked() != startAtLogin) startAtLogin_->setChecked(startAtLogin);
  if (keepRunning_->isChecked() != keepRunning) keepRunning_->setChecked(keepRunning);
}

void TrayPresenter::notify(const QString& title, const QString& text, bool warning) {
  emit notified(title, text);
  if (!icon_) return;
  // The 8000 is a display time in milliseconds, a hint that the desktop may ignore.
  icon_->showMessage(title, body_->forServer(text),
                     warning ? QSystemTrayIcon::Warning : QSystemTrayIcon::Information, 8000);
}

}  // namespace aerolux
