/*
 * Joins the main window, the tray, the profiles sheet, the profile store and the rules, and keeps
 * the little state they share: the active profile, whether it was changed by hand, whether the
 * last apply failed, and the profile waiting for a fan. Requests from the sheet, the tray or the
 * start go through applyProfile, a rule's through applyByRule; both hand over to the applier,
 * whose end comes back in applyFinished. That is where the active profile moves on after an apply.
 * After a change of state, render brings the tray and the page up to date and renderSheet the open
 * sheet.
 */
#include "console.h"

#include <QApplication>
#include <QFileInfo>
#include <QSettings>
#include <QTimer>
#include <utility>

#include "clean_exit.h"
#include "curve_file_work.h"
#include "device_errors.h"
#include "fan_memory.h"
#include "file_chooser.h"
#include "home_page.h"
#include "home_store.h"
#include "main_app.h"
#include "main_view.h"
#include "notice_pacer.h"
#include "profile_file.h"
#include "profile_folder.h"
#include "profile_name.h"
#include "profiles_sheet.h"
#include "remembered_settings.h"
#include "rule_runner.h"
#include "unhandled_error.h"

namespace aerolux {
namespace {

// These keys hold the choices between runs. Under a renamed key a stored choice is no longer
// found, and the default passed at each read takes over.
const QString kHideOnCloseKey = QStringLiteral("tray/hideOnClose");
const QString kToldHiddenKey = QStringLiteral("tray/toldHidden");
const QString kLowBatteryVoltsKey = QStringLiteral("rules/lowBatteryVolts");

// An empty reading stays empty, so that the tray never gets a unit without a number: "12.1" with
// "V" gives "12.1V", while "" gives "".
QString chipText(const QString& value, const QString& unit) {
  return value.isEmpty() ? QString() : value + unit;
}

}  // namespace

// The applier, the rule runner and both pacers are made before the signals are connected and
// before the first rulesRead and render, since those handlers use them without a null check.
Console::Console(CleanExit& run, QObject* parent)
    : QObject(parent),
      run_(run),
      login_(QCoreApplication::applicationFilePath()),
      profiles_(profileFolder()),
      ruleFile_(ruleFilePath(profileFolder())) {
  applier_ = new ProfileApplier(&page().store(), this);
  page().setHandGate([this] { return applier_->unitBoundary(); });
  rules_ = new RuleRunner(page().store(), power_, sleep_, this);
  rules_->setProfileUsable(
      [this](const QString& name) { return profiles_.find(name).has_value(); });
  rules_->setLowBatteryVolts(
      QSettings().value(kLowBatteryVoltsKey, kLowBatteryDefaultVolts).toDouble());
  switchNotices_ = new NoticePacer(
      kSwitchNoticePeriodMs,
      [this](const QString& title, const QString& text, bool warning) {
        tray_.notify(title, text, warning);
      },
      this);
  trayFailures_ = new NoticePacer(
      kTrayFailurePeriodMs,
      [this](const QString& title, const QString& text, bool) { tray_.notify(title, text, true); },
      this);
  connect(rules_, &RuleRunner::switchDue, this, &Console::applyByRule);
  connect(rules_, &RuleRunner::pausedChanged, this, &Console::render);
  connect(rules_, &RuleRunner::verdictChanged, this, &Console::renderSheet);
  connect(rules_, &RuleRunner::lowBattery, this, &Console::lowBattery);
  // A loop found while a rule's switch is still under way is only noted here; applyFinished tells
  // it after the switch's own outcome, so that the outcome does not come later and replace it.
  // With no switch under way it is told at once.
  connect(rules_, &RuleRunner::loopStopped, this, [this] {
    loopToTell_ = true;
    if (switchReason_.isEmpty()) tellLoop();
  });
  connect(&page(), &HomePage::fanAppeared, rules_, &RuleRunner::fanAppeared);
  connect(&ruleFile_, &RuleStore::changed, this, &Console::rulesRead);
  // The signal reports later changes only, so the rules already in the file are taken over by hand
  // once.
  rulesRead();
  connect(&tray_, &TrayPresenter::resumeRulesRequested, rules_, &RuleRunner::resume);
  connect(&page().view(), &MainView::resumeRulesRequested, rules_, &RuleRunner::resume);

  // Opening a fan shows up as a change of the store, which makes this the place where a waiting
  // profile gets its turn.
  connect(&page().store(), &HomeStore::changed, this, [this] {
    render();
    applyWaiting();
  });
  connect(&profiles_, &ProfileStore::changed, this, [this] {
    render();
    renderSheet();
    // A rule's profile may have come, gone or broken.
    rules_->evaluate();
  });
  connect(&page(), &HomePage::changedByHand, this, &Console::changedByHand);
  connect(&page().view(), &MainView::profilesRequested, this, &Console::openProfilesSheet);
  connect(applier_, &ProfileApplier::finished, this, &Console::applyFinished);

  connect(&tray_, &TrayPresenter::gearChosen, this,
          [this](int gear) { detach(gearFromTray(gear)); });
  connect(&tray_, &TrayPresenter::profileChosen, this, [this](const QString& name) {
    // Chosen in the tray, so told there too: the window may be hidden.
    const QString why = whyNotApplied(name);
    // The refusal goes to the tray here, and applyProfile is still called: it finds the same
    // reason, tells it in the window and applies nothing.
    if (!why.isEmpty()) trayFailures_->post(QStringLiteral("Profile not applied"), why);
    applyProfile(name);
  });
  connect(&tray_, &TrayPresenter::openRequested, this, &Console::showWindow);
  connect(&tray_, &TrayPresenter::quitRequested, this, [] { QCoreApplication::quit(); });
  connect(&tray_, &TrayPresenter::trayAppeared, this, [this] {
    // From now on the window's close button hides it; "Quit" ends the run.
    QApplication::setQuitOnLastWindowClosed(false);
    renderSheet();
  });
  connect(&tray_, &TrayPresenter::menuAboutToShow, this, &Console::readOptions);
  connect(&tray_, &TrayPresenter::keepRunningToggled, this, [this](bool on) {
    QSettings().setValue(kHideOnCloseKey, on);
    readOptions();
  });
  connect(&tray_, &TrayPresenter::startAtLoginToggled, this, &Console::setStartAtLogin);
  // Given as a function, not as a value, because the answer depends on the tray and the setting at
  // the moment of the close.
  run_.window()->setHideOnClose([this] { return hideOnClose(); });
  // An entry left by an older install or a moved program starts this one.
  try {
    login_.mend();
  } catch (const std::exception& error) {
    reportUnhandledError(QString::fromUtf8(error.what()));
  }
  // Comes after the mending, so that the tray shows the login entry as it is now.
  readOptions();
  render();
}

// The pacers' callbacks use tray_, a member, and members are destroyed before QObject's destructor
// deletes the children. Left to that, a pacer would outlive the tray it calls.
Console::~Console() {
  // The runner holds the power and sleep watches, which go before the children do.
  delete switchNotices_;
  delete trayFailures_;
  delete rules_;
}

// Reads the login entry and the setting afresh each time instead of keeping a copy, so that a
// change made elsewhere is seen when the tray's menu opens, and a failed change shows the state
// that really holds.
void Console::readOptions() {
  tray_.setOptions(login_.isOn(), QSettings().value(kHideOnCloseKey, true).toBool());
  renderSheet();
}

void Console::setStartAtLogin(bool on) {
  QString failure;
  try {
    login_.setOn(on);
  } catch (const std::exception& error) {
    failure = QString::fromUtf8(error.what());
  }
  // Both the tray and the sheet show what is there now, whichever was used; told after the sheet's
  // render, which may put its own line in the sheet.
  readOptions();
  if (!failure.isEmpty())
    told(QStringLiteral("Start at login was not changed: %1").arg(failure), true);
}

HomePage& Console::page() const { return run_.window()->home(); }

// True means that the window is to be hidden, false that the close goes ahead. Hiding needs a
// visible tray, since without one nothing would be left on the screen to bring the window back.
bool Console::hideOnClose() {
  if (!tray_.visible() || !QSettings().value(kHideOnCloseKey, true).toBool()) {
    // Once a tray showed up, Qt no longer ends the loop when the last window closes (a dialog
    // closed over the hidden window must not end the run): this close ends it as "Quit" does,
    // once the close itself is done.
    if (!QApplication::quitOnLastWindowClosed()) {
      QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    }
    return false;
  }
  // The hint is marked as told in the settings, not in a member, so it appears at the first hiding
  // and not again in later runs.
  QSettings settings;
  if (!settings.value(kToldHiddenKey, false).toBool()) {
    settings.setValue(kToldHiddenKey, true);
    tray_.notify(QStringLiteral("aerolux is still running"),
                 QStringLiteral("It keeps the fan and its telemetry in the tray. Choose Quit in "
                                "the tray icon's menu to end it."));
  }
  return true;
}

void Console::startInBackground() {
  if (tray_.visible()) return;
  QPointer<Console> self(this);
  // The tray may show up a little after the start, so its absence counts only after the wait. With
  // this as the timer's context, the call is dropped if the console is destroyed first.
  QTimer::singleShot(kTrayWaitMs, this, [this] {
    if (!tray_.visible()) showWindow();
  });
}

void Console::showWindow() {
  MainApp* window = run_.window();
  if (!window) return;
  window->show();
  // Only the minimized bit is taken out and the others stay: a window that was maximized before it
  // was minimized comes back maximized.
  window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  window->raise();
  window->activateWindow();
}

void Console::render() {
  if (!run_.window()) return;
  const HomeState& s = page().state();
  TrayState state;
  if (!s.deviceSn.isEmpty()) state.fan = QStringLiteral("Ventaro ") + s.deviceSn;
  state.fanLost = s.waitingForFan;
  // Stale samples are treated like none: gear and readings stay unset, so that the tray does not
  // show old numbers as current ones.
  if (!s.samples.isEmpty() && !s.samplesStale) {
    const TelemetrySample& newest = s.samples.back().sample;
    bool ok = false;
    const int gear = newest.gear.toInt(&ok);
    // A gear text that is not a number leaves the gear unset. Without the check, toInt would turn
    // it into 0.
    if (ok) state.gear = gear;
    state.pwm = chipText(newest.pwm, QStringLiteral("%"));
    state.vbus = chipText(newest.vbus, QStringLiteral("V"));
    state.vbat = chipText(newest.vbat, QStringLiteral("V"));
    state.ibat = chipText(newest.ibat, QStringLiteral("A"));
  }
  for (const ProfileEntry& entry : profiles_.entries()) {
    // The check also guards the dereference: only an entry that is not broken is asked for its
    // profile.
    if (!entry.broken()) state.profiles << entry.profile->name;
  }
  state.activeProfile = active_;
  state.profileChanged = changed_;
  state.applyFailed = failed_;
  state.rulesPaused = rules_->paused();
  tray_.render(state);
  page().view().setActiveProfile(active_, changed_);
  page().view().setRulesPaused(state.rulesPaused);
}

void Console::openProfilesSheet() {
  if (sheet_) {
    sheet_->raise();
    return;
  }
  sheet_ = new ProfilesSheet(run_.window());
  // The sheet is deleted when it closes, so each opening builds and connects a new one. There is
  // one at most: a second request only raises the sheet that is open.
  sheet_->setAttribute(Qt::WA_DeleteOnClose);
  connect(sheet_, &ProfilesSheet::applyRequested, this, &Console::applyProfile);
  connect(sheet_, &ProfilesSheet::saveCurrentRequested, this, &Console::saveCurrentAs);
  connect(sheet_, &ProfilesSheet::importRequested, this, &Console::importCurve);
  connect(sheet_, &ProfilesSheet::rulesEdited, this, &Console::saveRules);
  connect(sheet_, &ProfilesSheet::startOptionsEdited, this, &Console::saveStartOptions);
  connect(sheet_, &ProfilesSheet::renameRequested, this,
          [this](const QString& from, const QString& to) {
            try {
              profiles_.rename(from, to);
              // The active profile is known by its name alone, so it has to follow the rename;
              // otherwise the tray and the sheet would mark a name that no longer exists. This
              // runs only when rename has not thrown.
              if (sameProfileName(active_, from)) active_ = profileName(to);
              // The start keeps the profile the user chose, whatever its name now.
              if (QSettings settings; sameProfileName(startProfile(settings), from)) {
                setStartProfile(settings, profileName(to));
                renderSheet();
              }
              told(QStringLiteral("Profile \"%1\" renamed to \"%2\".").arg(from, profileName(to)),
                   false);
              render();
            } catch (const ProfileFileError& error) {
              told(error.message(), true);
            }
          });
  connect(sheet_, &ProfilesSheet::deleteRequested, this, [this](const QString& name) {
    try {
      deleteProfile(name);
    } catch (const ProfileFileError& error) {
      told(error.message(), true);
    }
  });
  renderSheet();
  sheet_->open();
}

// Does nothing without an open sheet, so callers need not check. The sheet gets a complete state
// each time, and the fourth value says whether a fan is there to apply a profile to.
void Console::renderSheet() {
  if (!sheet_ || !run_.window()) return;
  const HomeState& s = page().state();
  ProfilesSheetState state{profiles_.entries(),
                           active_,
                           changed_,
                           !s.device.isNull() && !s.waitingForFan,
                           ruleFile_.rules(),
                           ruleFile_.problem(),
                           rules_->verdict().standings};
  const QSettings settings;
  state.start = {opensLastFan(settings), startProfile(settings), login_.isOn(),
                 settings.value(kHideOnCloseKey, true).toBool()};
  state.trayShown = tray_.visible();
  sheet_->render(state);
}

void Console::saveStartOptions(const StartOptions& options) {
  QSettings settings;
  setOpensLastFan(settings, options.openLastFan);
  setStartProfile(settings, options.profile);
  settings.setValue(kHideOnCloseKey, options.keepRunning);
  // QSettings writes lazily. Without the sync the status read below could still be NoError
  // although the file cannot be written.
  settings.sync();
  // The login entry is touched only when the choice differs from what is there. Both branches end
  // in readOptions, so the tray and the sheet are refreshed either way.
  if (options.startAtLogin != login_.isOn()) {
    setStartAtLogin(options.startAtLogin);
  } else {
    readOptions();
  }
  // After the sheet's render, which may put its own line in the sheet.
  if (settings.status() != QSettings::NoError) {
    told(QStringLiteral("The start settings were not saved: %1 cannot be written.")
             .arg(settings.fileName()),
         true);
  }
}

// The message goes to the sheet as well as to the page, because an open sheet lies over the
// window. Without a window, as when the run is ending, the page is left alone.
void Console::told(const QString& message, bool failed) {
  if (sheet_) sheet_->showOutcome(message, failed);
  if (!run_.window()) return;
  if (failed) {
    page().showError(message);
  } else {
    page().showStatus(message);
  }
}

// An empty answer means that the profile can be applied now. The missing profile is ruled out
// first, so the second message can use the name as the profile itself spells it.
QString Console::whyNotApplied(const QString& name) const {
  const std::optional<Profile> profile = profiles_.find(name);
  if (!profile) return QStringLiteral("There is no profile \"%1\".").arg(name);
  const HomeState& s = page().state();
  if (s.device.isNull() || s.waitingForFan) {
    return QStringLiteral("Profile \"%1\" was not applied: no fan is open.").arg(profile->name);
  }
  return {};
}

// For applies that the user asked for, including the one waiting from the start; returns 0 when
// refused. Clearing the switch reason before the apply makes applyFinished tell the end as the
// user's own and not as a rule's switch.
int Console::applyProfile(const QString& name) {
  if (const QString why = whyNotApplied(name); !why.isEmpty()) {
    told(why, true);
    return 0;
  }
  const std::optional<Profile> profile = profiles_.find(name);
  rules_->changedByHand();
  switchReason_.clear();
  return applier_->apply(*profile);
}

// An error thrown by remove leaves this method before active_ is touched, so a profile that could
// not be deleted stays active; the caller tells the error.
void Console::deleteProfile(const QString& name) {
  profiles_.remove(name);
  if (sameProfileName(active_, name)) active_.clear();
  told(QStringLiteral("Profile \"%1\" deleted.").arg(name), false);
  render();
}

HomePage* Console::home() const {
  MainApp* window = run_.window();
  return window ? &window->home() : nullptr;
}

void Console::applyByRule(const Rule& rule) {
  const std::optional<Profile> profile = profiles_.find(rule.profile);
  const HomeState& s = page().state();
  if (!profile || s.device.isNull() || s.waitingForFan) {
    // The rules give a broken profile no turn and ask nothing without a fan; should they
    // still, it is told once and not tried again.
    told(QStringLiteral("Profile \"%1\" was not applied: %2")
             .arg(rule.profile, profile ? QStringLiteral("no fan is open")
                                        : QStringLiteral("there is no such profile")),
         true);
    rules_->switchFailed();
    return;
  }
  const std::optional<CurveFile> held = FanMemory::uploadedCurve(s.deviceSn);
  // True only when the profile has a curve, one is remembered as uploaded to the fan with this
  // serial number, and the two are the same on the fan. With no remembered curve it is false.
  const bool fanHoldsCurve = profile->curve && held && sameOnTheFan(*held, *profile->curve);
  // Set before the apply starts: a reason that is not empty is how applyFinished and the
  // loopStopped handler know that a rule's switch is under way.
  switchReason_ = switchReason(rule);
  applier_->apply(*profile, fanHoldsCurve);
}

void Console::rulesRead() {
  // A broken file holds no rules: nothing switches until it is mended, and it is not written.
  if (ruleFile_.broken()) {
    told(QStringLiteral("The rules are off: %1").arg(ruleFile_.problem()), true);
  }
  rules_->setRules(ruleFile_.rules());
  renderSheet();
}

void Console::saveRules(const RuleList& rules) {
  try {
    // The sheet shows the rules as saved; only a refusal needs words.
    ruleFile_.save(rules);
  } catch (const RuleFileError& error) {
    told(error.message(), true);
  }
}

void Console::lowBattery(double volts) {
  const QString text = QStringLiteral("The fan's battery is at %1 V.").arg(volts, 0, 'f', 2);
  told(text, false);
  tray_.notify(QStringLiteral("Fan battery low"), text, true);
}

// Returns the problem, or an empty text when there is none. A name given by the caller wins over
// the start profile from the settings. The earlier fan is asked for first, because applyWhenOpen
// then looks at whether one is being sought.
QString Console::start(const QString& profile) {
  if (!run_.window()) return {};
  page().openEarlierFan();
  const QString name = profile.isEmpty() ? startProfile(QSettings()) : profile;
  if (name.isEmpty()) return {};
  const QString problem = applyWhenOpen(name);
  if (!problem.isEmpty()) told(problem, true);
  return problem;
}

QString Console::applyWhenOpen(const QString& name) {
  // A profile saved a moment ago (aeroluxctl profile save, then aerolux --profile) may not have
  // been picked up yet.
  if (!profiles_.find(name)) profiles_.reload();
  if (!profiles_.find(name)) {
    return QStringLiteral("there is no profile \"%1\" in %2").arg(name, profiles_.folder());
  }
  if (!run_.window()) return QStringLiteral("the console is ending");
  // There is room for one name, so a later request replaces an earlier one that is still waiting.
  // It is tried at once, for a fan that is already open; otherwise each change of the store tries
  // again.
  waiting_ = name;
  applyWaiting();
  const HomeState& s = page().state();
  if (!waiting_.isEmpty() && s.device.isNull() && !page().looksForEarlierFan()) {
    told(QStringLiteral("Profile \"%1\" is applied once a fan is open: choose one with Select "
                        "Device.")
             .arg(profileName(name)),
         false);
  }
  return {};
}

void Console::applyWaiting() {
  if (waiting_.isEmpty() || !run_.window()) return;
  const HomeState& s = page().state();
  if (s.device.isNull() || s.waitingForFan || !s.device.isOpen()) return;
  // The name is taken out before the apply begins. A change of the store during the apply leads
  // back here and must find nothing waiting, or the profile would be applied again.
  applyProfile(std::exchange(waiting_, QString()));
}

void Console::tellLoop() {
  // Clearing the flag while reading it makes each stopped loop be told once, though both the
  // signal's handler and applyFinished call this.
  if (!std::exchange(loopToTell_, false)) return;
  told(loopPauseText(), false);
  switchNotices_->post(QStringLiteral("Rules paused"), loopPauseText(), true);
}

void Console::applyFinished(const QString& name, const ApplyOutcome& outcome) {
  const QString sentence = applyOutcomeSentence(name, outcome);
  if (outcome.end == ApplyOutcome::End::Superseded) {
    // The newer apply tells its own end. A change by hand that stopped this one left the profile
    // before active, and marked it changed when it was made.
    if (!outcome.reason.isEmpty()) told(sentence, false);
    // The reason is left in place on this path, since it may already belong to the newer apply,
    // which needs it at its own end.
    tellLoop();
    return;
  }
  // Taken and cleared in one step, so that the next apply does not inherit this one's reason.
  const QString reason = std::exchange(switchReason_, QString());
  if (outcome.end == ApplyOutcome::End::Applied) {
    active_ = name;
    changed_ = false;
    failed_ = false;
    if (reason.isEmpty()) {
      told(sentence, false);
    } else {
      told(QStringLiteral("Switched by a rule: %1").arg(reason), false);
      switchNotices_->post(QStringLiteral("Profile switched"), reason);
    }
  } else {
    // The profile before stays the active one.
    failed_ = true;
    // An empty reason marks an apply asked for by hand: its failure goes to the tray at once, not
    // through the pacer, because the user is waiting for it.
    if (reason.isEmpty()) {
      told(sentence, true);
      tray_.notify(QStringLiteral("Profile not applied"), sentence, true);
    } else {
      // Paced with the switches: a fan that keeps coming back fails a switch on each return.
      rules_->switchFailed();
      const QString text = QStringLiteral("%1: %2").arg(reason, sentence);
      told(text, true);
      switchNotices_->post(QStringLiteral("Profile not applied"), text, true);
    }
  }
  tellLoop();
  render();
  renderSheet();
}

void Console::changedByHand() {
  // The user's hand wins over an apply that runs, a rule's switch or one asked for by hand: it
  // stops between two units, since its remaining units would undo the hand's change.
  if (applier_->running()) {
    applier_->stopForHand();
    switchReason_.clear();
  }
  rules_->changedByHand();
  // With no active profile there is nothing to mark, and one already marked needs no new render.
  // The rules have been told before this, so they hear of every change by hand.
  if (active_.isEmpty() || changed_) return;
  changed_ = true;
  render();
  renderSheet();
}

QCoro::Task<> Console::gearFromTray(int gear) {
  // The console may be destroyed while the fan is being written to. After the await its members
  // are reached only through this pointer, once it has been checked.
  QPointer<Console> self(this);
  try {
    co_await page().sendGear(gear);
  } catch (const RunEndedError&) {
    // The end of the run is no failed gear change, so it passes on without a notice. Other errors
    // are told in the tray and then passed on too.
    throw;
  } catch (...) {
    // Told in the tray, where it was chosen, and as every failed write is.
    const QString why = describeError(std::current_exception());
    if (self) {
      self->trayFailures_->post(QStringLiteral("Gear not changed"),
                                gear == FanLimits::kNoGear
                                    ? QStringLiteral("The curve could not be started: %1").arg(why)
                                    : QStringLiteral("Gear %1 was not set: %2").arg(gear).arg(why));
    }
    throw;
  }
}

void Console::saveCurrentAs(const QString& name) {
  const HomeState& s = page().state();
  Profile profile;
  profile.name = profileName(name);
  bool ok = false;
  const int gear = s.samples.isEmpty() ? -1 : s.samples.back().sample.gear.toInt(&ok);
  // Without samples ok stays false, and so it does for a gear text that is no number. An empty
  // text would give 0 with ok false, and is refused instead of being saved as gear 0.
  if (!ok || gear < FanLimits::kNoGear || gear > FanLimits::kGears.max) {
    told(QStringLiteral("Not saved: the fan has not reported its gear yet (turn Current Data on)."),
         true);
    return;
  }
  profile.gear = gear;
  profile.gearPwm = FanMemory::gearPwm(s.deviceSn);
  profile.curve = CurveFileWork::curveOf(page().store());
  try {
    // Asked before the save, since afterwards the name would be found either way and the message
    // would always say replaced.
    const bool replaces = profiles_.find(profile.name).has_value();
    profiles_.save(profile);
    // The profile was just taken from the fan's present settings, so it becomes the active one,
    // unchanged, without being applied.
    active_ = profile.name;
    changed_ = false;
    told(QStringLiteral("Profile \"%1\" %2.")
             .arg(profile.name, replaces ? QStringLiteral("replaced") : QStringLiteral("saved")),
         false);
    render();
  } catch (const ProfileFileError& error) {
    told(error.message(), true);
  }
}

void Console::importCurve(const QString& name) {
  FileChooser::Request request;
  request.mode = FileChooser::Request::Open;
  request.caption = QStringLiteral("Import a curve file");
  request.filter = QStringLiteral("Curve files (*.json)");
  // The choice arrives through a callback, by which time the console may be gone. An empty path
  // means that no file was chosen, and nothing is told.
  QPointer<Console> self(this);
  page().fileChooser().choose(run_.window(), request, [self, name](const QString& path) {
    if (!self || path.isEmpty()) return;
    try {
      // Without a given name the file's name serves, less its last suffix only: "quiet.night.json"
      // becomes "quiet.night".
      const QString profileName = name.isEmpty() ? QFileInfo(path).completeBaseName() : name;
      const Profile profile = profileFromCurve(readCurveFile(path), profileName);
      self->profiles_.save(profile);
      self->told(QStringLiteral("Profile \"%1\" made from %2.").arg(profile.name, path), false);
    } catch (const CurveFileError& error) {
      self->told(error.message(), true);
    }
  });
}

}  // namespace aerolux
