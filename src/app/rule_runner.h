#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <optional>

#include "frame_source.h"
#include "low_battery.h"
#include "rule_eval.h"
#include "telemetry_frame.h"

namespace aerolux {

class ComputerPowerWatch;
class HomeStore;
class SleepWatch;

// The console's rules at work: it reads the clock, the fan's supply and battery from the page's
// fan (through the page's frame source, so also with "Current Data" off, at the feed's pace) and
// the computer's power, evaluates the rules when any of them may have changed, and
// asks for a switch when RuleSwitcher says so. The apply itself is the console's (switchDue);
// it answers with switchFailed when that did not work.
//
// Evaluations: at each wall-clock minute, after a resume from sleep, on a change of the
// computer's power, when the fan appears, and on telemetry, at most once a second; and once when
// a reading that settles will have held long enough. No timer runs faster than that.
class RuleRunner : public QObject {
  Q_OBJECT

 public:
  using Clock = std::function<QDateTime()>;

  RuleRunner(HomeStore& page, ComputerPowerWatch& power, SleepWatch& sleep,
             QObject* parent = nullptr);
  ~RuleRunner() override;

  // Wall-clock local time; tests hold a clock of their own and call evaluate() as they move it.
  void setClock(Clock clock);
  // Whether a rule's profile can be applied (it exists and is not broken).
  void setProfileUsable(std::function<bool(const QString&)> usable);

  void setRules(RuleList rules);
  const RuleList& rules() const { return rules_; }
  // The threshold of the low-battery notice, clamped to the fan battery's range.
  void setLowBatteryVolts(double volts);
  double lowBatteryVolts() const { return lowBatteryVolts_; }

  // A gear, PWM value, curve or profile was changed by hand: the rules pause.
  void changedByHand();
  // "Resume rules".
  void resume();
  bool paused() const { return switcher_.paused() && !rules_.rules.isEmpty(); }
  // The switch asked for by switchDue did not happen: not tried again until the winner changes or
  // the fan comes back.
  void switchFailed();
  // Opened, or back after it was lost.
  void fanAppeared();

  void evaluate();
  const RuleVerdict& verdict() const { return verdict_; }
  const RuleInputs& lastInputs() const { return inputs_; }

  // What `aeroluxctl rule status` shows: the rules, how each stands, the winner, the readings
  // used and whether the rules are paused.
  QJsonObject status() const;

 signals:
  // Apply this rule's profile as an automatic switch.
  void switchDue(const aerolux::Rule& rule);
  void lowBattery(double volts);
  void pausedChanged(bool paused);
  // The rules switched too often in a short time and paused themselves (after that switch's
  // switchDue); "Resume rules" starts them again.
  void loopStopped();
  // How the rules stand changed (not on every evaluation).
  void verdictChanged();
  void evaluated();

 private:
  void frameArrived(const TelemetryFrame& frame);
  void pageChanged();
  // Listens to the page's fan while it holds one: the low-battery notice reads its battery whether
  // or not a rule does.
  void follow();
  bool fanReady() const;
  void armMinute();
  void armSettle();
  void notePaused();

  HomeStore& page_;
  ComputerPowerWatch& power_;
  Clock clock_;
  std::function<bool(const QString&)> usable_;
  RuleList rules_;
  RuleMemory memory_;
  RuleSwitcher switcher_;
  RuleVerdict verdict_;
  RuleInputs inputs_;
  bool appeared_ = false;
  bool pausedShown_ = false;

  // The fan's latest numbers and when they came; old ones count as none.
  std::optional<double> vbus_;
  std::optional<double> vbat_;
  QElapsedTimer sinceFrame_;
  QElapsedTimer sinceFrameEvaluation_;
  QTimer frameSoon_;

  QTimer minute_;
  QTimer settle_;

  double lowBatteryVolts_ = kLowBatteryDefaultVolts;
  LowBatteryWatch lowBatteryWatch_;
  QElapsedTimer steady_;

  // Last, so that it goes first: its sink is this runner. Once the frames of a fan ended (its
  // reading failed, it went away), they are listened to again when it appears, not in a loop.
  std::unique_ptr<FrameSource::Listening> listening_;
  bool listeningEnded_ = false;
};

}  // namespace aerolux
