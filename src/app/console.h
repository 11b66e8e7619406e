#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include "computer_power.h"
#include "login_start.h"
#include "profile_apply.h"
#include "profile_store.h"
#include "profiles_sheet.h"
#include "rule_file.h"
#include "tray_presenter.h"

namespace aerolux {

class CleanExit;
class HomePage;
class NoticePacer;
class RuleRunner;

// The console around the window: the tray icon with its menu, the profiles (their folder, the
// sheet that manages them, their apply and which one is active), and the window that hides to the
// tray instead of ending the run while a tray shows it. The run itself still ends one way
// (CleanExit): "Quit", --quit, a signal, the session's end.
class Console : public QObject {
  Q_OBJECT

 public:
  explicit Console(CleanExit& run, QObject* parent = nullptr);
  ~Console() override;

  TrayPresenter& tray() { return tray_; }
  ProfileStore& profiles() { return profiles_; }
  ProfileApplier& applier() { return *applier_; }
  RuleRunner& rules() { return *rules_; }
  RuleStore& ruleFile() { return ruleFile_; }
  // Edited rules (the profiles sheet): written to the rules file, unless that file is broken.
  void saveRules(const RuleList& rules);
  const QString& activeProfile() const { return active_; }
  bool activeChanged() const { return changed_; }

  // By hand (the sheet, the tray, aeroluxctl through the console): sends everything and pauses the
  // rules. Returns the apply's number (ProfileApplier::ended), 0 when it did not start (told why).
  int applyProfile(const QString& name);
  // Deletes the profile's file; throws ProfileFileError. The active profile is no longer one.
  void deleteProfile(const QString& name);
  // The window's page, none once the run is ending.
  HomePage* home() const;
  // A rule's switch: leaves out the curve upload when the fan holds that curve already.
  void applyByRule(const Rule& rule);
  // A burst of automatic switches is told in the tray at most once in this time.
  static constexpr int kSwitchNoticePeriodMs = 10000;
  // The tray's own failures (a gear or a profile chosen there) are told in the tray at most this
  // often, whether the window is shown or not.
  static constexpr int kTrayFailurePeriodMs = 10000;
  // The start's own work: opens the fan chosen in an earlier run (HomePage::openEarlierFan), and
  // applies `profile` (--profile), or else the settings' profile to apply at start, once the fan
  // is open; without either nothing is written to the fan. Why the profile cannot be applied, when
  // it is not a profile; empty otherwise.
  QString start(const QString& profile);
  // Applies the profile now when the fan is open, else once it is (a later start's --profile).
  // Why not, when the name is not a profile's; empty otherwise.
  QString applyWhenOpen(const QString& name);
  void showWindow();
  // Started without a window: it stays in the tray, or opens after kTrayWaitMs when no tray
  // shows up (otherwise nothing of the console could be seen).
  void startInBackground();
  static constexpr int kTrayWaitMs = 30000;
  void openProfilesSheet();
  ProfilesSheet* sheet() const { return sheet_; }

 private:
  HomePage& page() const;
  void render();
  void renderSheet();
  void applyFinished(const QString& name, const ApplyOutcome& outcome);
  void changedByHand();
  QCoro::Task<> gearFromTray(int gear);
  // Why the profile cannot be applied now (none of that name, no fan open); empty when it can.
  QString whyNotApplied(const QString& name) const;
  void saveCurrentAs(const QString& name);
  void importCurve(const QString& name);
  void saveStartOptions(const StartOptions& options);
  void told(const QString& message, bool failed);
  void tellLoop();
  void lowBattery(double volts);
  void rulesRead();
  // The close button: hides the window while the tray shows the console, else the run ends.
  bool hideOnClose();

  // Reads the two settings the tray and the sheet both offer back into both.
  void readOptions();
  // The tray's item and the sheet's box: writes or removes the login entry, tells a failure.
  void setStartAtLogin(bool on);
  // Applies the profile waiting for the fan, once the page's fan is open.
  void applyWaiting();

  CleanExit& run_;
  LoginStart login_;
  ProfileStore profiles_;
  RuleStore ruleFile_;
  TrayPresenter tray_;
  ProfileApplier* applier_;
  ComputerPowerWatch power_;
  SleepWatch sleep_;
  RuleRunner* rules_;
  NoticePacer* switchNotices_;
  NoticePacer* trayFailures_;
  // Why the apply that runs now was started by a rule; empty for one by hand.
  QString switchReason_;
  // The rules paused themselves during that apply: told after it, so that its own words do not
  // hide it.
  bool loopToTell_ = false;
  QPointer<ProfilesSheet> sheet_;
  QString active_;
  // A profile to apply once the fan is open; empty for none.
  QString waiting_;
  bool changed_ = false;
  bool failed_ = false;
};

}  // namespace aerolux
