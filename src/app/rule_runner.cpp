#include "rule_runner.h"

#include <algorithm>

#include "computer_power.h"
#include "home_store.h"
#include "rule_status.h"

namespace aerolux {
namespace {

// Telemetry comes twenty times a second; the rules read it at most once a second.
constexpr int kFrameEvaluationMs = 1000;
// Numbers older than this are not the fan's readings any more (its feed stopped or paused;
// while the window is hidden a frame comes every second).
constexpr qint64 kReadingMaxAgeMs = 3000;
// A timer may come a little late; reading the clock just after the minute turned is safe.
constexpr int kPastTheMinuteMs = 50;

}  // namespace

RuleRunner::RuleRunner(HomeStore& page, ComputerPowerWatch& power, SleepWatch& sleep,
                       QObject* parent)
    : QObject(parent),
      page_(page),
      power_(power),
      clock_([] { return QDateTime::currentDateTime(); }),
      usable_([](const QString&) { return true; }) {
  steady_.start();
  frameSoon_.setSingleShot(true);
  connect(&frameSoon_, &QTimer::timeout, this, &RuleRunner::evaluate);
  // Precise: a coarse timer may fire early, and the minute would be read before it turned.
  minute_.setSingleShot(true);
  minute_.setTimerType(Qt::PreciseTimer);
  connect(&minute_, &QTimer::timeout, this, &RuleRunner::evaluate);
  settle_.setSingleShot(true);
  settle_.setTimerType(Qt::PreciseTimer);
  connect(&settle_, &QTimer::timeout, this, &RuleRunner::evaluate);

  connect(&page_, &HomeStore::changed, this, &RuleRunner::pageChanged);
  connect(&power_, &ComputerPowerWatch::changed, this, &RuleRunner::evaluate);
  connect(&sleep, &SleepWatch::resumed, this, &RuleRunner::evaluate);
  armMinute();
}

RuleRunner::~RuleRunner() = default;

void RuleRunner::setClock(Clock clock) {
  clock_ = std::move(clock);
  armMinute();
}

void RuleRunner::setProfileUsable(std::function<bool(const QString&)> usable) {
  usable_ = std::move(usable);
}

void RuleRunner::setRules(RuleList rules) {
  if (rules == rules_) return;
  rules_ = std::move(rules);
  evaluate();
}

void RuleRunner::setLowBatteryVolts(double volts) {
  lowBatteryVolts_ = std::clamp(volts, kLowBatteryMinVolts, kLowBatteryMaxVolts);
}

void RuleRunner::changedByHand() {
  // Without rules there is nothing to pause.
  if (rules_.rules.isEmpty()) return;
  // The pause lasts until the winner changes from the one that wins now, also when no switch was
  // asked for it yet (no fan was open, or a profile was given at start): the hand's choice stands.
  switcher_.next(verdict_, rules_, steady_.elapsed());
  switcher_.changedByHand();
  notePaused();
}

void RuleRunner::resume() {
  switcher_.resume();
  notePaused();
  evaluate();
}

void RuleRunner::switchFailed() { switcher_.applyFailed(); }

void RuleRunner::fanAppeared() {
  // Counted once the page holds the fan: an open that failed leaves it waiting, and its return
  // tells again.
  appeared_ = true;
  switcher_.fanReturned();
  listeningEnded_ = false;
  follow();
  QTimer::singleShot(0, this, [this] {
    follow();
    if (appeared_ && fanReady()) evaluate();
  });
}

void RuleRunner::follow() {
  if (!fanReady()) {
    listening_.reset();
    return;
  }
  if (listening_ || listeningEnded_) return;
  listening_ = page_.frames().listen([this](const TelemetryFrame& frame) { frameArrived(frame); },
                                     [this](const QString&) {
                                       listeningEnded_ = true;
                                       listening_.reset();
                                     });
}

bool RuleRunner::fanReady() const {
  const HomeState& s = page_.state();
  return !s.device.isNull() && !s.waitingForFan;
}

void RuleRunner::frameArrived(const TelemetryFrame& frame) {
  if (!frame.sample) return;
  vbus_ = frame.numbers[2];
  vbat_ = frame.numbers[3];
  sinceFrame_.start();
  if (!sinceFrameEvaluation_.isValid() || sinceFrameEvaluation_.elapsed() >= kFrameEvaluationMs) {
    evaluate();
  } else if (!frameSoon_.isActive()) {
    frameSoon_.start(int(kFrameEvaluationMs - sinceFrameEvaluation_.elapsed()));
  }
}

void RuleRunner::pageChanged() {
  follow();
  // The fan went away or another was chosen: its last numbers say nothing any more.
  if (!fanReady() && (vbus_ || vbat_)) {
    vbus_.reset();
    vbat_.reset();
    evaluate();
  }
}

void RuleRunner::evaluate() {
  frameSoon_.stop();
  sinceFrameEvaluation_.start();
  const bool fresh = sinceFrame_.isValid() && sinceFrame_.elapsed() <= kReadingMaxAgeMs;
  const bool ready = fanReady();
  inputs_ = {};
  inputs_.now = clock_();
  if (ready && fresh) {
    inputs_.fanSupplyVolts = vbus_;
    inputs_.fanBatteryVolts = vbat_;
  }
  inputs_.computerPower = power_.power();
  inputs_.fanAppeared = appeared_ && ready;
  if (inputs_.fanAppeared) appeared_ = false;

  RuleVerdict verdict = evaluateRules(rules_, inputs_, memory_, usable_);
  const bool verdictDiffers = verdict != verdict_;
  verdict_ = std::move(verdict);
  // No switch is asked for without a fan to apply it to: when it appears, the rule that holds
  // then is applied.
  if (ready) {
    const bool looping = switcher_.looping();
    if (const std::optional<int> index = switcher_.next(verdict_, rules_, steady_.elapsed())) {
      if (*index >= 0 && *index < rules_.rules.size()) emit switchDue(rules_.rules.at(*index));
    }
    if (!looping && switcher_.looping()) emit loopStopped();
  }
  notePaused();

  const bool onUsb = memory_.fanOnUsb.settled.value_or(false);
  if (lowBatteryDue(lowBatteryWatch_, lowBatteryVolts_,
                    {inputs_.fanBatteryVolts, onUsb, steady_.elapsed()})) {
    emit lowBattery(*inputs_.fanBatteryVolts);
  }
  armSettle();
  armMinute();
  if (verdictDiffers) emit verdictChanged();
  emit evaluated();
}

void RuleRunner::armMinute() {
  const QDateTime now = clock_();
  const int intoMinute = now.time().second() * 1000 + now.time().msec();
  minute_.start(60000 - intoMinute + kPastTheMinuteMs);
}

void RuleRunner::armSettle() {
  // One timer for the earliest reading that settles; none while nothing does.
  std::optional<qint64> dueInMs;
  auto consider = [&](qint64 ms) { dueInMs = dueInMs ? std::min(*dueInMs, ms) : ms; };
  auto settling = [&](const RuleMemory::Settling& s) {
    if (s.pending && s.pendingSince.isValid()) {
      consider(inputs_.now.msecsTo(s.pendingSince.addMSecs(kRuleSettleMs)));
    }
  };
  settling(memory_.fanOnUsb);
  settling(memory_.computerOnBattery);
  for (const auto& [volts, s] : std::as_const(memory_.fanBatteryBelow)) settling(s);
  if (const std::optional<qint64> at = lowBatteryRecheckAt(lowBatteryWatch_)) {
    consider(*at - steady_.elapsed());
  }
  if (!dueInMs) {
    settle_.stop();
    return;
  }
  settle_.start(int(std::clamp<qint64>(*dueInMs, 0, kRuleSettleMs)) + kPastTheMinuteMs);
}

void RuleRunner::notePaused() {
  const bool now = paused();
  if (now == pausedShown_) return;
  pausedShown_ = now;
  emit pausedChanged(now);
}

QJsonObject RuleRunner::status() const {
  RuleInputs read = inputs_;
  if (!read.now.isValid()) read.now = clock_();
  return ruleStatusJson(ruleStatusOf(rules_, read, verdict_, paused()));
}

}  // namespace aerolux
