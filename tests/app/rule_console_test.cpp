// The rules running in the console: the window, its page and tray, the profiles and the rules
// against the simulated fan, with a clock the test holds for the time rules and the simulator's
// own voltages for the fan's supply and battery.
#include <QAction>
#include <QJsonArray>
#include <QJsonObject>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUuid>

#include "app_fixture.h"
#include "clean_exit.h"
#include "console.h"
#include "console_service.h"
#include "fan_memory.h"
#include "link_server.h"
#include "link_verbs.h"
#include "navigation_rail.h"
#include "notice_pacer.h"
#include "rule_file.h"
#include "rule_runner.h"
#include "rule_verbs.h"

namespace aerolux::test {
namespace {

using namespace std::chrono_literals;

const char* const kFan = "VT2A01";
const QDate kMonday(2027, 1, 4);

Profile gearProfile(const QString& name, int gear, int pwm) {
  Profile profile;
  profile.name = name;
  profile.gear = gear;
  profile.gearPwm[size_t(gear - 1)] = pwm;
  return profile;
}

// Runs the curve: its apply uploads it, unless the fan holds it already.
Profile breezeProfile() {
  Profile breeze;
  breeze.name = QStringLiteral("Breeze");
  breeze.gear = FanLimits::kNoGear;
  CurveFile curve;
  curve.points = {40, 55, 70, 60, 45, 35, 50, 65, 50, 40};
  curve.cycleSeconds = 60;
  curve.pointsPerGroup = 2;
  breeze.curve = curve;
  return breeze;
}

Rule timeRule(const QString& profile, QTime start, QTime end) {
  return Rule{profile, TimeWindow{0x7f, start, end}};
}

class RuleConsoleTest : public AppTest {
 protected:
  void SetUp() override {
    // The profiles folder and the rules file beside it are the test's own: under the home
    // folder on Linux (Qt's test mode puts the config there), under APPDATA on Windows.
    ASSERT_TRUE(home.isValid());
    for (const char* name : {"HOME", "APPDATA"}) {
      saved.emplace_back(name, qgetenv(name));
      qputenv(name, home.path().toLocal8Bit());
    }
    AppTest::SetUp();
    run = std::make_unique<CleanExit>(std::move(window));
    console = std::make_unique<Console>(*run);
    notices = std::make_unique<QSignalSpy>(&console->tray(), &TrayPresenter::notified);
    applies = std::make_unique<QSignalSpy>(&console->applier(), &ProfileApplier::finished);
    rules().setClock([this] { return now; });
    console->profiles().save(gearProfile(QStringLiteral("Night"), 1, 30));
    console->profiles().save(gearProfile(QStringLiteral("Day"), 3, 70));
  }

  void TearDown() override {
    applies.reset();
    notices.reset();
    console.reset();
    run.reset();
    AppTest::TearDown();
    for (const auto& [name, value] : saved) qputenv(name, value);
  }

  RuleRunner& rules() { return console->rules(); }
  MainView& view() { return page->view(); }

  // The held clock moves to `time` on the test's Monday, and the rules read it.
  void at(QTime time) {
    now = QDateTime(kMonday, time);
    rules().evaluate();
  }

  // Until `count` applies have ended; whether the last one made `name` the active profile.
  bool appliedAs(int count, const QString& name) {
    if (!spinUntil([&] { return applies->count() >= count; }, 10s)) return false;
    return applies->count() == count && console->activeProfile() == name;
  }

  QStringList noticesTitled(const QString& title) const {
    QStringList texts;
    for (const QList<QVariant>& notice : *notices) {
      if (notice.at(0).toString() == title) texts << notice.at(1).toString();
    }
    return texts;
  }

  bool resumeOffered() {
    for (QAction* action : console->tray().menu().actions()) {
      if (action->text() == QStringLiteral("Resume rules")) return action->isVisible();
    }
    ADD_FAILURE() << "the tray menu has no Resume rules";
    return false;
  }

  QTemporaryDir home;
  std::vector<std::pair<const char*, QByteArray>> saved;
  std::unique_ptr<CleanExit> run;
  std::unique_ptr<Console> console;
  std::unique_ptr<QSignalSpy> notices;
  std::unique_ptr<QSignalSpy> applies;
  QDateTime now{kMonday, QTime(21, 59)};
};

TEST_F(RuleConsoleTest, ATimeRuleSwitchesAtItsStartSaysWhyAndTellsTheTrayAtAPace) {
  const RuleList list{
      {timeRule("Night", QTime(22, 0), QTime(7, 0)), timeRule("Day", QTime(7, 0), QTime(22, 0))}};
  console->saveRules(list);
  // In the tray, as after a start at login: the rules run all the same.
  run->window()->hide();
  // Nothing is asked without a fan; when it appears the rule that holds then is applied.
  EXPECT_EQ(applies->count(), 0);
  chooseFan();
  ASSERT_TRUE(appliedAs(1, "Day"));
  QElapsedTimer sinceFirstNotice;
  sinceFirstNotice.start();
  EXPECT_EQ(fan().gear, 3);
  EXPECT_EQ(view().snackbar()->message(),
            QStringLiteral("Switched by a rule: %1").arg(switchReason(list.rules[1])));
  EXPECT_EQ(noticesTitled("Profile switched"), QStringList{switchReason(list.rules[1])});

  // While the same rule wins nothing is sent again, however often the rules are read.
  const qsizetype sent = writes().size();
  at(QTime(21, 59, 30));
  at(QTime(21, 59, 59));
  spinFor(300ms);
  EXPECT_EQ(writes().size(), sent);
  EXPECT_EQ(applies->count(), 1);

  at(QTime(22, 0));
  ASSERT_TRUE(appliedAs(2, "Night"));
  EXPECT_EQ(fan().gear, 1);
  EXPECT_TRUE(writes().mid(sent).contains(QStringLiteral("GSET1=30,")));
  EXPECT_TRUE(state().sendLog.join(u'\n').contains(QStringLiteral("GEAR=1,")));
  EXPECT_EQ(view().snackbar()->message(),
            QStringLiteral("Switched by a rule: %1").arg(switchReason(list.rules[0])));
  // The second switch within the pace waits for it, and is then told once.
  if (sinceFirstNotice.elapsed() < Console::kSwitchNoticePeriodMs - 1000) {
    EXPECT_EQ(noticesTitled("Profile switched").size(), 1);
  }
  ASSERT_TRUE(spinUntil([&] { return noticesTitled("Profile switched").size() == 2; }, 15s));
  // Measured from a little after the first notice: a bound, not the exact period.
  EXPECT_GE(sinceFirstNotice.elapsed(), Console::kSwitchNoticePeriodMs * 9 / 10);
  EXPECT_EQ(noticesTitled("Profile switched").last(), switchReason(list.rules[0]));

  const QJsonObject status = rules().status();
  EXPECT_EQ(status["paused"], false);
  EXPECT_EQ(status["winner"], 0);
  const QJsonObject readings = status["readings"].toObject();
  EXPECT_TRUE(readings["time"].toString().startsWith("2027-01-04T22:00:00"))
      << readings["time"].toString().toStdString();
  EXPECT_TRUE(readings["fanSupplyVolts"].isDouble());
  EXPECT_TRUE(readings["fanBatteryVolts"].isDouble());
  EXPECT_EQ(readings["computerPower"].toString().isEmpty(), false);
  const QJsonArray standings = status["rules"].toArray();
  ASSERT_EQ(standings.size(), 2);
  EXPECT_EQ(standings[0].toObject()["profile"], "Night");
  EXPECT_EQ(standings[0].toObject()["condition"], conditionText(list.rules[0].condition));
  EXPECT_EQ(standings[0].toObject()["state"], "holds");
  EXPECT_EQ(standings[1].toObject()["state"], "does-not-hold");
}

TEST_F(RuleConsoleTest, AChangeByHandPausesTheRulesUntilResumeOrTheNextWinner) {
  now = QDateTime(kMonday, QTime(22, 30));
  console->saveRules(
      {{timeRule("Night", QTime(22, 0), QTime(7, 0)), timeRule("Day", QTime(7, 0), QTime(22, 0))}});
  chooseFan();
  ASSERT_TRUE(appliedAs(1, "Night"));
  EXPECT_FALSE(rules().paused());
  EXPECT_TRUE(view().resumeRulesEntry()->isHidden());

  page->tapGear(2);
  ASSERT_TRUE(waitIdle());
  ASSERT_TRUE(spinUntil([&] { return fan().gear == 3; }, 3s));
  EXPECT_TRUE(rules().paused());
  EXPECT_TRUE(rules().status()["paused"].toBool());
  EXPECT_TRUE(resumeOffered());
  EXPECT_FALSE(view().resumeRulesEntry()->isHidden());
  EXPECT_EQ(view().resumeRulesEntry()->accessibleName(), QStringLiteral("Resume rules"));

  // The same rule goes on winning: the hand's gear stays.
  at(QTime(22, 31));
  at(QTime(23, 0));
  spinFor(300ms);
  EXPECT_EQ(applies->count(), 1);
  EXPECT_EQ(fan().gear, 3);
  // Rules edited around the winner (one added above it, the order changed) leave the same rule
  // winning: the pause holds and the hand's gear stays.
  console->saveRules(
      {{timeRule("Day", QTime(7, 0), QTime(22, 0)), timeRule("Night", QTime(22, 0), QTime(7, 0))}});
  at(QTime(23, 1));
  spinFor(300ms);
  EXPECT_EQ(applies->count(), 1);
  EXPECT_TRUE(rules().paused());
  EXPECT_EQ(fan().gear, 3);

  // Resume from the window: the winner is applied again.
  QTest::mouseClick(view().resumeRulesEntry(), Qt::LeftButton);
  ASSERT_TRUE(appliedAs(2, "Night"));
  EXPECT_EQ(fan().gear, 1);
  EXPECT_FALSE(rules().paused());
  EXPECT_FALSE(resumeOffered());
  EXPECT_TRUE(view().resumeRulesEntry()->isHidden());

  // A profile applied by hand pauses them too; the next winner takes over again.
  console->applyProfile(QStringLiteral("Day"));
  ASSERT_TRUE(appliedAs(3, "Day"));
  EXPECT_TRUE(rules().paused());
  at(QTime(23, 30));
  spinFor(300ms);
  EXPECT_EQ(applies->count(), 3);
  at(QTime(7, 0));
  EXPECT_FALSE(rules().paused());
  ASSERT_TRUE(appliedAs(4, "Day"));
  EXPECT_EQ(fan().gear, 3);
}

TEST_F(RuleConsoleTest, RulesThatSwitchTooOftenPauseThemselvesAndSaySoOnce) {
  now = QDateTime(kMonday, QTime(22, 30));
  console->saveRules(
      {{timeRule("Night", QTime(22, 0), QTime(7, 0)), timeRule("Day", QTime(7, 0), QTime(22, 0))}});
  chooseFan();
  ASSERT_TRUE(appliedAs(1, "Night"));
  const QTime turns[] = {QTime(7, 0), QTime(22, 0), QTime(7, 0), QTime(22, 0)};
  int count = 1;
  for (const QTime& time : turns) {
    EXPECT_FALSE(rules().paused()) << "after " << count << " switches";
    at(time);
    ++count;
    ASSERT_TRUE(appliedAs(count, time.hour() == 7 ? "Day" : "Night")) << count;
  }
  EXPECT_TRUE(rules().paused());
  EXPECT_TRUE(resumeOffered());
  EXPECT_EQ(view().snackbar()->message(), loopPauseText());

  // The next winner does not lift this pause.
  at(QTime(7, 0));
  spinFor(500ms);
  EXPECT_EQ(applies->count(), 5);
  EXPECT_EQ(fan().gear, 1);
  EXPECT_TRUE(rules().paused());
  ASSERT_TRUE(spinUntil([&] { return !noticesTitled("Rules paused").isEmpty(); }, 15s));
  spinFor(500ms);
  EXPECT_EQ(noticesTitled("Rules paused"), QStringList{loopPauseText()});

  QTest::mouseClick(view().resumeRulesEntry(), Qt::LeftButton);
  ASSERT_TRUE(appliedAs(6, "Day"));
  EXPECT_FALSE(rules().paused());
  EXPECT_EQ(fan().gear, 3);
}

TEST_F(RuleConsoleTest, AProfileGivenAtStartCountsAsByHand) {
  now = QDateTime(kMonday, QTime(22, 30));
  console->saveRules(RuleList{{timeRule("Night", QTime(22, 0), QTime(7, 0))}});
  ASSERT_EQ(console->start(QStringLiteral("Day")), QString());
  chooseFan();
  ASSERT_TRUE(spinUntil([&] { return console->activeProfile() == "Day"; }, 10s));
  spinFor(1s);
  EXPECT_EQ(console->activeProfile(), QStringLiteral("Day"));
  EXPECT_EQ(fan().gear, 3);
  EXPECT_TRUE(rules().paused());
  EXPECT_TRUE(noticesTitled("Profile switched").isEmpty());
}

TEST_F(RuleConsoleTest, ASwitchBackToACurveTheFanHoldsLeavesTheUploadOut) {
  console->profiles().save(breezeProfile());
  now = QDateTime(kMonday, QTime(22, 30));
  console->saveRules(RuleList{
      {timeRule("Breeze", QTime(22, 0), QTime(7, 0)), timeRule("Day", QTime(7, 0), QTime(22, 0))}});
  chooseFan();
  ASSERT_TRUE(appliedAs(1, "Breeze"));
  EXPECT_TRUE(writes().contains(QStringLiteral("WIND_SUM=20,")));
  at(QTime(7, 0));
  ASSERT_TRUE(appliedAs(2, "Day"));
  const qsizetype before = writes().size();
  at(QTime(22, 0));
  ASSERT_TRUE(appliedAs(3, "Breeze"));
  const QStringList sent = writes().mid(before);
  EXPECT_TRUE(sent.filter(QStringLiteral("WIND_")).isEmpty()) << sent.join(u' ').toStdString();
  EXPECT_TRUE(sent.contains(QStringLiteral("GEAR=0,")));

  // A curve changed by another way since (here: forgotten, as WIND_CLR does) is uploaded again.
  FanMemory::forgetUploadedCurve(QString::fromLatin1(kFan));
  at(QTime(7, 0));
  ASSERT_TRUE(appliedAs(4, "Day"));
  at(QTime(22, 0));
  ASSERT_TRUE(appliedAs(5, "Breeze"));
  EXPECT_EQ(writes().filter(QStringLiteral("WIND_SUM=20,")).size(), 2);
}

TEST_F(RuleConsoleTest, AHandChangeDuringARulesSwitchWinsOverIt) {
  console->profiles().save(breezeProfile());
  now = QDateTime(kMonday, QTime(22, 30));
  chooseFan();
  console->saveRules(RuleList{{timeRule("Breeze", QTime(22, 0), QTime(7, 0))}});
  // During the curve's upload, a gear card.
  ASSERT_TRUE(spinUntil([&] { return writes().filter(QStringLiteral("WIND_IDX=")).size() >= 2; }));
  page->tapGear(3);
  ASSERT_TRUE(spinUntil([&] { return applies->count() == 1; }, 10s));
  EXPECT_EQ(applies->at(0).at(1).value<ApplyOutcome>().end, ApplyOutcome::End::Superseded);
  ASSERT_TRUE(waitIdle());
  spinFor(500ms);
  EXPECT_EQ(fan().gear, 4);
  EXPECT_FALSE(writes().contains(QStringLiteral("GEAR=0,"))) << "the switch sent no gear";
  EXPECT_TRUE(rules().paused());
  EXPECT_TRUE(noticesTitled("Profile switched").isEmpty());
  EXPECT_NE(console->activeProfile(), QStringLiteral("Breeze"));
}

TEST_F(RuleConsoleTest, AFailedSwitchIsToldOnceAndTriedAgainOnlyWhenTheFanComesBack) {
  now = QDateTime(kMonday, QTime(22, 30));
  chooseFan();
  sim.failWrites(kFan, AEROLUX_SIM_ALWAYS);
  const Rule night = timeRule("Night", QTime(22, 0), QTime(7, 0));
  console->saveRules({{night}});
  ASSERT_TRUE(spinUntil([&] { return applies->count() == 1; }, 10s));
  EXPECT_EQ(applies->at(0).at(1).value<ApplyOutcome>().end, ApplyOutcome::End::Failed);
  EXPECT_TRUE(view().snackbar()->message().startsWith(switchReason(night) +
                                                      ": Profile \"Night\" was not applied"))
      << view().snackbar()->message().toStdString();
  EXPECT_EQ(noticesTitled("Profile not applied").size(), 1);
  EXPECT_TRUE(noticesTitled("Profile switched").isEmpty());

  // Neither the minutes nor the frames try it again.
  at(QTime(22, 31));
  at(QTime(22, 32));
  spinFor(2500ms);
  EXPECT_EQ(applies->count(), 1);
  EXPECT_EQ(noticesTitled("Profile not applied").size(), 1);

  sim.failWrites(kFan, 0);
  sim.unplug(kFan);
  ASSERT_TRUE(spinUntil([&] { return state().waitingForFan; }, 3s));
  sim.replug(kFan);
  ASSERT_TRUE(spinUntil([&] { return !state().waitingForFan; }, 6s));
  ASSERT_TRUE(appliedAs(2, "Night"));
  EXPECT_EQ(fan().gear, 1);
}

// A fan that keeps coming back, with a "fan connected" rule first, fails two switches on each
// return; the tray hears of them at the switches' pace, each saying which rule it was.
TEST_F(RuleConsoleTest, FailedSwitchesAcrossFanReturnsAreToldAtThePaceWithTheirRule) {
  now = QDateTime(kMonday, QTime(22, 30));
  const RuleList list{
      {Rule{QStringLiteral("Day"), FanAppears{}}, timeRule("Night", QTime(22, 0), QTime(7, 0))}};
  console->saveRules(list);
  sim.failWrites(kFan, AEROLUX_SIM_ALWAYS);
  chooseFan();
  ASSERT_TRUE(spinUntil([&] { return applies->count() >= 2; }, 20s));
  QElapsedTimer sinceFirstNotice;
  sinceFirstNotice.start();
  sim.unplug(kFan);
  ASSERT_TRUE(spinUntil([&] { return state().waitingForFan; }, 3s));
  sim.replug(kFan);
  ASSERT_TRUE(spinUntil([&] { return applies->count() >= 4; }, 20s));
  for (const QList<QVariant>& apply : *applies) {
    EXPECT_EQ(apply.at(1).value<ApplyOutcome>().end, ApplyOutcome::End::Failed);
  }
  if (sinceFirstNotice.elapsed() < Console::kSwitchNoticePeriodMs - 1000) {
    EXPECT_EQ(noticesTitled("Profile not applied").size(), 1);
  }
  // The rest of the burst is told once, after the period: where it ended.
  ASSERT_TRUE(spinUntil([&] { return noticesTitled("Profile not applied").size() == 2; }, 15s));
  spinFor(1s);
  const QStringList told = noticesTitled("Profile not applied");
  ASSERT_EQ(told.size(), 2);
  EXPECT_TRUE(told[0].startsWith(switchReason(list.rules[0]) + ": Profile \"Day\" was not"))
      << told[0].toStdString();
  EXPECT_TRUE(told[1].startsWith(switchReason(list.rules[1]) + ": Profile \"Night\" was not"))
      << told[1].toStdString();
}

// The fan's own readings, as the simulator steers them; the rules' real clock and settle time.
TEST_F(RuleConsoleTest, TheFansSupplyAndBatteryRulesAndTheLowBatteryNoticeFollowItsReadings) {
  rules().setClock([] { return QDateTime::currentDateTime(); });
  console->profiles().save(gearProfile(QStringLiteral("Away"), 2, 40));
  console->profiles().save(gearProfile(QStringLiteral("Low"), 1, 20));
  ASSERT_EQ(sim.command("vbat VT2A01 4.00"), 0) << sim.lastError();
  const RuleList list{{Rule{QStringLiteral("Low"), FanBatteryBelow{3.5}},
                       Rule{QStringLiteral("Away"), FanSupply{FanSupply::Source::Battery}}}};
  console->saveRules(list);
  chooseFan();
  spinFor(1500ms);
  EXPECT_EQ(applies->count(), 0) << "on USB power with a full battery no rule holds";

  ASSERT_EQ(sim.command("supply VT2A01 battery"), 0) << sim.lastError();
  ASSERT_TRUE(spinUntil(
      [&] { return rules().status()["rules"].toArray()[1].toObject()["state"] == "settling"; },
      3s));
  EXPECT_EQ(applies->count(), 0);
  ASSERT_TRUE(appliedAs(1, "Away"));
  EXPECT_EQ(noticesTitled("Profile switched"), QStringList{switchReason(list.rules[1])});

  // Below the notice's own threshold (3.4 V unless set): told once, however the reading wavers.
  ASSERT_EQ(sim.command("vbat VT2A01 3.30"), 0) << sim.lastError();
  ASSERT_TRUE(appliedAs(2, "Low"));
  ASSERT_TRUE(spinUntil([&] { return noticesTitled("Fan battery low").size() == 1; }, 10s));
  EXPECT_TRUE(noticesTitled("Fan battery low")[0].contains(QStringLiteral("3.30 V")));
  ASSERT_EQ(sim.command("vbat VT2A01 3.45"), 0) << sim.lastError();
  spinFor(1500ms);
  ASSERT_EQ(sim.command("vbat VT2A01 3.30"), 0) << sim.lastError();
  spinFor(7s);
  EXPECT_EQ(noticesTitled("Fan battery low").size(), 1);

  // USB power arms it again: the next discharge below the threshold is told.
  ASSERT_EQ(sim.command("supply VT2A01 usb"), 0) << sim.lastError();
  ASSERT_TRUE(spinUntil(
      [&] { return rules().status()["rules"].toArray()[1].toObject()["state"] == "does-not-hold"; },
      10s));
  ASSERT_EQ(sim.command("supply VT2A01 battery"), 0) << sim.lastError();
  ASSERT_TRUE(spinUntil([&] { return noticesTitled("Fan battery low").size() == 2; }, 12s));
  // The low battery kept winning throughout: no switch of the rules.
  EXPECT_EQ(applies->count(), 2);
}

// With "Current Data" off the page reads nothing; the rules and the notice read the fan all the
// same, at the hidden console's pace, and the switch stays as the user left it.
TEST_F(RuleConsoleTest, WithCurrentDataOffTheRulesAndTheLowBatteryNoticeStillReadTheFan) {
  rules().setClock([] { return QDateTime::currentDateTime(); });
  console->profiles().save(gearProfile(QStringLiteral("Low"), 1, 20));
  ASSERT_EQ(sim.command("vbat VT2A01 4.00"), 0) << sim.lastError();
  ASSERT_EQ(sim.command("supply VT2A01 battery"), 0) << sim.lastError();
  console->saveRules({{Rule{QStringLiteral("Low"), FanBatteryBelow{3.5}}}});
  run->window()->hide();
  chooseFan();
  page->setNotifyOn(false);
  ASSERT_TRUE(spinUntil([&] { return !state().notifySubscription->isActive(); }));
  auto batteryRead = [&] {
    return rules().status()["readings"].toObject()["fanBatteryVolts"].toDouble();
  };
  ASSERT_TRUE(spinUntil([&] { return std::abs(batteryRead() - 4.0) < 0.05; }, 5s));

  ASSERT_EQ(sim.command("vbat VT2A01 3.30"), 0) << sim.lastError();
  ASSERT_TRUE(appliedAs(1, "Low"));
  EXPECT_EQ(fan().gear, 1);
  ASSERT_TRUE(spinUntil([&] { return noticesTitled("Fan battery low").size() == 1; }, 12s));
  EXPECT_FALSE(state().notifyOn);
  EXPECT_FALSE(page->store().pace().demand().fullPaceHeld) << "the rules read at the hidden pace";

  // A fan whose frames ended (it was unplugged; the page's switch on, so that it notices) is read
  // again once it is back, with the switch off again.
  page->setNotifyOn(true);
  ASSERT_TRUE(spinUntil([&] { return state().notifySubscription->isActive(); }));
  sim.unplug(kFan);
  ASSERT_TRUE(spinUntil([&] { return state().waitingForFan; }, 3s));
  ASSERT_EQ(sim.command("vbat VT2A01 3.90"), 0) << sim.lastError();
  sim.replug(kFan);
  ASSERT_TRUE(spinUntil([&] { return !state().waitingForFan; }, 6s));
  ASSERT_TRUE(spinUntil([&] { return std::abs(batteryRead() - 3.9) < 0.05; }, 10s));
  page->setNotifyOn(false);
  ASSERT_TRUE(spinUntil([&] { return !state().notifySubscription->isActive(); }));
  ASSERT_EQ(sim.command("vbat VT2A01 3.80"), 0) << sim.lastError();
  ASSERT_TRUE(spinUntil([&] { return std::abs(batteryRead() - 3.8) < 0.05; }, 10s));
  EXPECT_FALSE(state().notifyOn);
}

TEST_F(RuleConsoleTest, TelemetryIsReadByTheRulesAtMostOnceASecond) {
  console->saveRules({{Rule{QStringLiteral("Night"), FanBatteryBelow{3.0}}}});
  chooseFan();
  QSignalSpy evaluations(&rules(), &RuleRunner::evaluated);
  spinFor(3s);
  // Sixty frames came; one evaluation a second, and a settle or a minute on top at most.
  EXPECT_GE(evaluations.count(), 2);
  EXPECT_LE(evaluations.count(), 6);
}

TEST_F(RuleConsoleTest, TheRulesComeFromTheirFileAndABrokenFileIsShownAndKept) {
  const RuleList list{{timeRule("Night", QTime(22, 0), QTime(7, 0))}};
  const QString path = console->ruleFile().path();
  writeRuleFile(path, list);
  console->ruleFile().reload();
  EXPECT_EQ(rules().rules(), list);

  // An edit in the profiles sheet is written to the file, and the rules run it.
  console->openProfilesSheet();
  ASSERT_NE(console->sheet(), nullptr);
  const RuleList edited{{timeRule("Night", QTime(22, 0), QTime(7, 0)),
                         Rule{QStringLiteral("Day"), FanSupply{FanSupply::Source::Usb}}}};
  emit console->sheet()->rulesEdited(edited);
  EXPECT_EQ(readRuleFile(path), edited);
  EXPECT_EQ(rules().rules(), edited);
  console->sheet()->close();

  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write("{\"version\": 1, \"rules\": [");
  file.close();
  console->ruleFile().reload();
  EXPECT_TRUE(rules().rules().rules.isEmpty());
  EXPECT_TRUE(view().snackbar()->message().startsWith(QStringLiteral("The rules are off: ")))
      << view().snackbar()->message().toStdString();
  EXPECT_EQ(view().snackbar()->kind(), Snackbar::Kind::Error);

  // An edit is refused rather than written over what could not be read.
  console->saveRules(list);
  EXPECT_EQ(view().snackbar()->kind(), Snackbar::Kind::Error);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), QByteArray("{\"version\": 1, \"rules\": ["));
  EXPECT_TRUE(rules().rules().rules.isEmpty());
}

// `aeroluxctl rule status` asks the running console over its socket.
TEST_F(RuleConsoleTest, TheConsoleAnswersRuleStatusOnItsSocket) {
  link::LinkServer server;
  const QString name =
      QStringLiteral("aerolux-rule-test-") + QUuid::createUuid().toString(QUuid::Id128);
  ASSERT_TRUE(server.listen(name)) << server.errorString().toStdString();
  ConsoleService service(server);
  serveRuleVerbs(service, *console);
  now = QDateTime(kMonday, QTime(22, 30));
  console->saveRules(RuleList{{timeRule("Night", QTime(22, 0), QTime(7, 0)),
                               timeRule("Missing", QTime(0, 0), QTime(0, 0))}});

  auto ask = [&](const link::Request& request) {
    QLocalSocket socket;
    QByteArray received;
    QObject::connect(&socket, &QLocalSocket::readyRead, [&] { received += socket.readAll(); });
    socket.connectToServer(name);
    socket.write(link::requestLine(request));
    if (!spinUntil([&] { return received.contains('\n'); })) {
      return link::Reply::failure(QStringLiteral("(no reply)"));
    }
    return link::parseReply(received.left(received.indexOf('\n')));
  };
  const link::Reply reply = ask(link::ruleStatusRequest());
  ASSERT_TRUE(reply.ok) << reply.error.toStdString();
  EXPECT_EQ(reply.result, rules().status());
  EXPECT_EQ(reply.result["winner"], 0);
  EXPECT_EQ(reply.result["readings"].toObject()["fanSupplyVolts"], QJsonValue(QJsonValue::Null))
      << "no fan open";
  const QJsonArray standings = reply.result["rules"].toArray();
  ASSERT_EQ(standings.size(), 2);
  EXPECT_EQ(standings[1].toObject()["state"], "broken") << "its profile does not exist";

  link::Request withArgs = link::ruleStatusRequest();
  withArgs.args.insert(QStringLiteral("serial"), QStringLiteral("VT2A01"));
  const link::Reply refused = ask(withArgs);
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(link::refusalOf(refused), link::Refusal::Arguments);
}

TEST(NoticePacerTest, ABurstIsToldAtOnceThenOnlyWhereItEndedAfterThePeriod) {
  QStringList shown;
  NoticePacer pacer(300, [&](const QString&, const QString& text, bool) { shown << text; });
  for (const char* text : {"a", "b", "c", "d"}) pacer.post("title", text);
  EXPECT_EQ(shown, QStringList{"a"});
  ASSERT_TRUE(spinUntil([&] { return shown.size() == 2; }, 3s));
  EXPECT_EQ(shown, (QStringList{"a", "d"}));
  spinFor(600ms);
  EXPECT_EQ(shown.size(), 2) << "nothing pending, nothing more told";
}

}  // namespace
}  // namespace aerolux::test
