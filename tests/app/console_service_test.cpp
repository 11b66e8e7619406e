// aeroluxctl's verbs against the running console: a real local socket at a name of the test's
// own, the console (window, page, profiles) over the simulated fan, and peers that talk to it as
// aeroluxctl does, a few at once.

#include "console_service.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUuid>

#include "app_fixture.h"
#include "clean_exit.h"
#include "console.h"
#include "curve_file_work.h"
#include "feed_pace.h"
#include "link_server.h"
#include "link_verbs.h"

namespace aerolux::test {
namespace {

using namespace aerolux::link;

// One connection, as aeroluxctl makes it; reads without blocking the console's loop, which runs
// in this process.
class Peer {
 public:
  // The handler that fills received_ is connected before the socket is, so no early bytes go
  // unnoticed. It captures this, so a Peer must stay where it was built. The wait uses EXPECT
  // because gtest's ASSERT macros cannot be used in a constructor; a failed connection is recorded
  // and the test runs on.
  explicit Peer(const QString& name) {
    QObject::connect(&socket_, &QLocalSocket::readyRead,
                     [this] { received_ += socket_.readAll(); });
    socket_.connectToServer(name);
    EXPECT_TRUE(spinUntil([this] { return socket_.state() == QLocalSocket::ConnectedState; }));
  }
  // Sends the bytes as given and adds no end of line, which lets a test send a broken or endless
  // line. The flush hands the socket what it will take now instead of at the next turn of the
  // loop.
  void send(const QByteArray& bytes) {
    socket_.write(bytes);
    socket_.flush();
  }
  // Returns without waiting for the answer, so a test can have requests from several peers open
  // before it reads the first reply.
  void ask(const Request& request) { send(requestLine(request)); }
  // The next line from the console, read as a reply.
  Reply next(std::chrono::milliseconds wait = std::chrono::seconds(10)) {
    // Takes one line from the front of the buffer and leaves later ones for the next call. After
    // the wait runs out it records a failure and returns a failed reply, so a loop that runs while
    // replies are ok still ends.
    if (!spinUntil([this] { return received_.contains('\n'); }, wait)) {
      ADD_FAILURE() << "no reply";
      return Reply::failure(QStringLiteral("(no reply)"));
    }
    const qsizetype end = received_.indexOf('\n');
    const QByteArray line = received_.left(end);
    // The end of line goes too: with "a\nb\n" received, end is 1, the line is "a" and two bytes
    // are removed, leaving "b\n" for the next call.
    received_.remove(0, end + 1);
    return parseReply(line);
  }
  // Pairs the request with the next line to arrive, so replies to earlier requests must have been
  // read first; otherwise this returns one of those.
  Reply call(const Request& request) {
    ask(request);
    return next();
  }
  bool closedByConsole() {
    return spinUntil([this] { return socket_.state() == QLocalSocket::UnconnectedState; });
  }
  // As a killed aeroluxctl: the connection goes at once, whatever was unread.
  void kill() { socket_.abort(); }

 private:
  QLocalSocket socket_;
  // Bytes received and not yet handed out by next(); may hold several replies or end in the middle
  // of one.
  QByteArray received_;
};

// Runs the service on top of a whole console in one process. Peers and console share one event
// loop, so a test has to wait by spinning that loop; a blocking read would stop the console from
// ever answering.
class ConsoleServiceTest : public AppTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home.isValid());
    // The console's profiles and start-at-login entry are the test's own (in Qt's test mode the
    // config folder is under HOME, whatever XDG_CONFIG_HOME says).
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "APPDATA"}) {
      saved.emplace_back(name, qgetenv(name));
      qputenv(name, home.path().toLocal8Bit());
    }
    AppTest::SetUp();
    // CleanExit takes over the fixture's window, so from here on the tests reach it through
    // run->window(). The window itself is the same one, which is why page stays usable.
    run = std::make_unique<CleanExit>(std::move(window));
    console = std::make_unique<Console>(*run);
    ASSERT_TRUE(server.listen(name)) << server.errorString().toStdString();
    service = std::make_unique<ConsoleService>(server);
    serveFanVerbs(*service, *console);
  }
  // Takes things down in the reverse of the order in which they were built: the service uses the
  // console, and the console uses run. The environment is put back last, so the teardown before it
  // still sees the test's own folders.
  void TearDown() override {
    service.reset();
    console.reset();
    run.reset();
    AppTest::TearDown();
    for (const auto& [variable, value] : saved) qputenv(variable, value);
  }

  // The commands written after a mark, where from is a writes().size() taken earlier; empty when
  // nothing was written since.
  QStringList sentSince(qsizetype from) { return writes().mid(from); }

  QTemporaryDir home;
  std::vector<std::pair<const char*, QByteArray>> saved;
  // Twelve random hex digits keep test runs side by side from meeting on the same socket name.
  const QString name =
      QStringLiteral("aerolux-service-test-") + QUuid::createUuid().toString(QUuid::Id128).left(12);
  LinkServer server;
  std::unique_ptr<CleanExit> run;
  std::unique_ptr<Console> console;
  std::unique_ptr<ConsoleService> service;
};

TEST_F(ConsoleServiceTest, TheConsoleTellsWhichFanItHoldsAndRefusesAnotherSoItIsOpenedDirectly) {
  Peer peer(name);
  EXPECT_EQ(holdingOf(peer.call(holdingRequest())), std::nullopt);
  // The braces hold the target, the safe flag and the gear. An empty target names no fan and so
  // means the one the console holds; with none held, even that is refused.
  const Reply none = peer.call(gearRequest({{}, false, 2}));
  EXPECT_EQ(refusalOf(none), Refusal::NotHeld) << none.error.toStdString();

  chooseFan();
  const std::optional<HeldFan> held = holdingOf(peer.call(holdingRequest()));
  ASSERT_TRUE(held);
  EXPECT_EQ(held->serial, "VT2A01");
  EXPECT_EQ(held->path, QString::fromUtf8(state().device.path()));
  EXPECT_EQ(held->product, "Ventaro");
  // One target is wrong by serial and the other by path. Both must be refused for reading and for
  // sending, and the count of writes shows that nothing reached the fan on the way.
  for (const FanTarget& other :
       {FanTarget{QStringLiteral("VT9999")}, FanTarget{{}, QStringLiteral("/no/such/path")}}) {
    const qsizetype before = writes().size();
    const Reply refused = peer.call(statusRequest(other));
    EXPECT_EQ(refusalOf(refused), Refusal::NotHeld);
    EXPECT_TRUE(refused.error.contains("fan VT2A01")) << refused.error.toStdString();
    EXPECT_EQ(refusalOf(peer.call(pwmRequest({other, false, 2, 60}))), Refusal::NotHeld);
    EXPECT_EQ(writes().size(), before);
  }
}

TEST_F(ConsoleServiceTest, SendsGoThroughThePagesQueueInOrderWithTheirOwnSafeAndAreAChangeByHand) {
  chooseFan();
  // The window's switch says the opposite of each request.
  page->store().setState([](HomeState& s) { s.safelyCtrl = true; });
  QSignalSpy byHand(page, &HomePage::changedByHand);
  const qsizetype from = writes().size();
  const FanTarget target{QStringLiteral("VT2A01")};
  // Several programs at once, after the window's own control.
  Peer a(name), b(name), c(name), d(name);
  // Queued first, from the window, whose switch is on: its reset therefore carries GEAR=0, while
  // the same reset asked by c with safe off is sent as plain GCLR=0.
  page->pressResetGears();
  a.ask(gearRequest({target, false, 2}));
  b.ask(pwmRequest({{}, true, 3, 60}));
  c.ask(resetGearsRequest({target, false}));
  d.ask(curveResetRequest({{}, false}));
  // The replies are read only after all four requests are out. Waiting for the first one already
  // runs the loop for the others, so they queue up together behind the window's command.
  const SendOutcome gear = sendOutcomeOf(a.next());
  const SendOutcome pwm = sendOutcomeOf(b.next());
  const SendOutcome reset = sendOutcomeOf(c.next());
  const SendOutcome curve = sendOutcomeOf(d.next());
  EXPECT_EQ(sentSince(from).join(u' ').toStdString(),
            "GCLR=0,GEAR=0, GEAR=2, GSET3=60,GEAR=0, GCLR=0, WIND_CLR=0,");
  for (const SendOutcome* outcome : {&gear, &pwm, &reset, &curve}) {
    EXPECT_TRUE(outcome->succeeded()) << outcome->firstFailure.toStdString();
    EXPECT_EQ(outcome->commands, 1);
    EXPECT_EQ(outcome->fan.serial, "VT2A01");
    ASSERT_EQ(outcome->log.size(), 1);
  }
  // What --verbose prints is the window's own send log line.
  EXPECT_TRUE(gear.log[0].endsWith("OK.Command<GEAR=2,>")) << gear.log[0].toStdString();
  EXPECT_TRUE(pwm.log[0].endsWith("OK.Command<GSET3=60,GEAR=0,>")) << pwm.log[0].toStdString();
  ASSERT_GE(state().sendLog.size(), 5);
  // The send log has the newest entry first, so the four client commands appear in the reverse of
  // their sending order. The window's own command stands at index 4; no client outcome holds its
  // line, so it is taken from the log itself.
  EXPECT_EQ(state().sendLog.mid(0, 5),
            (QStringList{curve.log[0], reset.log[0], pwm.log[0], gear.log[0], state().sendLog[4]}));
  // One press in the window and four client requests, each counted once as a change by hand.
  EXPECT_EQ(byHand.count(), 5);
  EXPECT_TRUE(waitIdle());
  // The fan's telemetry shows what the client asked for; the window shows it too.
  a.call(gearRequest({{}, false, 4}));
  // The fan counts gears from 1 and the page's selectedGear from 0, so gear 4 is index 3.
  EXPECT_TRUE(spinUntil([&] { return fan().gear == 4 && state().selectedGear == 3; }));
}

TEST_F(ConsoleServiceTest, ACurveSetBecomesThePagesCurveAndAClientKilledMidUploadLeavesItToFinish) {
  chooseFan();
  const QList<double> points{40, 45, 50, 55, 60, 65, 70, 75, 80, 85};
  const qsizetype from = writes().size();
  {
    Peer killed(name);
    // Ten points with two per group make 10 x 2 = 20 indexed commands, which is the number
    // WIND_SUM announces and the count of WIND_IDX lines checked below.
    killed.ask(curveSetRequest({{}, false, points, 30, 2}));
    // The connection must go while the upload is under way, so the test waits for the first write
    // and no longer.
    ASSERT_TRUE(spinUntil([&] { return writes().size() > from; }));
    killed.kill();
  }
  // Every command of the upload reaches the fan, WIND_SAVE last.
  const bool saved =
      spinUntil([&] { return sentSince(from).contains("WIND_SAVE=0,"); }, std::chrono::seconds(20));
  ASSERT_TRUE(saved) << sentSince(from).join(u' ').toStdString() << " / "
                     << errors.join(u'\n').toStdString();
  const QStringList upload = sentSince(from);
  EXPECT_EQ(upload.first(), "WIND_SUM=20,");
  EXPECT_EQ(upload[1], "WIND_TIM=30,");
  EXPECT_EQ(upload.filter(QRegularExpression("^WIND_IDX=")).size(), 20);
  EXPECT_EQ(upload.last(), "WIND_SAVE=0,");
  const CurveFile shown = CurveFileWork::curveOf(page->store());
  EXPECT_EQ(shown.points, points);
  EXPECT_EQ(shown.cycleSeconds, 30);
  EXPECT_EQ(shown.pointsPerGroup, 2);
  EXPECT_TRUE(waitIdle());

  // A client that waits gets the outcome, with the lines --verbose prints.
  Peer peer(name);
  const SendOutcome again = sendOutcomeOf(peer.call(curveSetRequest({{}, true, points, 60, 1})));
  EXPECT_TRUE(again.succeeded()) << again.firstFailure.toStdString();
  // One point per group this time: WIND_SUM, WIND_TIM, ten WIND_IDX and WIND_SAVE make 13
  // commands.
  EXPECT_EQ(again.commands, 13);
  EXPECT_EQ(again.written, 13);
  ASSERT_FALSE(again.log.isEmpty());
  // The log opens with a line that starts with the first point, 40, and closes with the save. Safe
  // is on in this request, so the save carries GEAR=0, unlike the one in the first upload.
  EXPECT_TRUE(again.log.first().startsWith("[40")) << again.log.first().toStdString();
  EXPECT_TRUE(again.log.last().contains("WIND_SAVE=0,GEAR=0,")) << again.log.last().toStdString();

  // A fan that refuses the writes: the outcome says how far it got.
  sim.failWrites("VT2A01", AEROLUX_SIM_ALWAYS);
  const SendOutcome failed = sendOutcomeOf(peer.call(curveSetRequest({{}, false, points, 60, 1})));
  // Writes work again before the checks, so a failed check does not leave the simulated fan
  // refusing.
  sim.failWrites("VT2A01", 0);
  EXPECT_FALSE(failed.succeeded());
  EXPECT_EQ(failed.written, 0);
  EXPECT_FALSE(failed.firstFailure.isEmpty());
}

TEST_F(ConsoleServiceTest, StatusAndWatchReadTheFanWithCurrentDataOffAndLeaveTheSwitchOff) {
  chooseFan();
  page->setNotifyOn(false);
  // Waits until the page's subscription has really stopped; otherwise the status below could be
  // answered from samples still flowing for the window.
  ASSERT_TRUE(spinUntil([&] { return !state().notifySubscription->isActive(); }));
  Peer peer(name);
  const QDateTime asked = QDateTime::currentDateTime();
  const Reply status = peer.call(statusRequest({}));
  ASSERT_TRUE(status.ok) << status.error.toStdString();
  const TelemetryFrame frame = frameOf(status);
  ASSERT_TRUE(frame.sample);
  EXPECT_EQ(telemetrySerial(frame.bytes), "VT2A01");
  // The sample may not be older than the question, so an answer from a frame kept since before the
  // request fails here.
  EXPECT_GE(frame.readAt.toMSecsSinceEpoch(), asked.toMSecsSinceEpoch());
  EXPECT_EQ(fanOf(status).serial, "VT2A01");
  EXPECT_FALSE(state().notifyOn);

  {
    Peer watching(name);
    watching.ask(watchRequest({}));
    EXPECT_EQ(fanOf(watching.next()).serial, "VT2A01");
    // Not valid until the first sample has been read, so that sample is compared with nothing and
    // each later one must be strictly newer than the one before.
    QDateTime last;
    for (int i = 0; i < 5; ++i) {
      const TelemetryFrame sample = frameOf(watching.next());
      EXPECT_TRUE(sample.sample);
      if (last.isValid()) {
        EXPECT_GT(sample.readAt, last);
      }
      last = sample.readAt;
    }
    watching.kill();
  }
  // The console goes on: the window's switch, another client.
  page->setNotifyOn(true);
  EXPECT_TRUE(peer.call(statusRequest({})).ok);
  EXPECT_TRUE(spinUntil([&] { return !state().samplesStale && state().notifyOn; }));
  EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

TEST_F(ConsoleServiceTest, AWatchOfAConsoleHiddenInTheTrayGetsEveryFrame) {
  chooseFan();
  run->window()->hide();
  // Hidden, the page reads one frame a second; the watch holds the full pace (twenty a second)
  // for as long as it runs. Ten frames in well under the ten seconds the hidden pace would take.
  Peer watching(name);
  watching.ask(watchRequest({}));
  // The first reply to a watch only accepts it and names the fan; samples start with the second,
  // so the clock starts after this one.
  ASSERT_TRUE(watching.next().ok);
  const auto started = std::chrono::steady_clock::now();
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(frameOf(watching.next()).sample);
  // At twenty frames a second ten frames take about half a second, at one a second about ten. Five
  // seconds lies well away from both, so a slow machine does not blur the two.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  EXPECT_TRUE(page->store().pace().demand().fullPaceHeld);
  watching.kill();
  // The console learns of the dropped connection through its loop, so the pace is released some
  // turns after the kill and has to be waited for.
  EXPECT_TRUE(spinUntil([&] { return !page->store().pace().demand().fullPaceHeld; }));
}

TEST_F(ConsoleServiceTest, AWatchFollowsTheSwitchAndEndsWithWhyWhenTheConsoleLeavesTheFan) {
  chooseFan();
  Peer watching(name);
  watching.ask(watchRequest({}));
  ASSERT_TRUE(watching.next().ok);
  ASSERT_TRUE(frameOf(watching.next()).sample);
  // Current Data goes off and on again under the watch: the samples go on.
  page->setNotifyOn(false);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(frameOf(watching.next()).sample);
  page->setNotifyOn(true);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(frameOf(watching.next()).sample);
  // Chosen again: the frames of the handle the watch started on end.
  page->applyDeviceChoice(fanEntry());
  // Samples sent before the change of handle may still be waiting in the buffer. They are read
  // past until the first reply that is not ok, which carries the reason.
  Reply last = watching.next();
  while (last.ok) last = watching.next();
  EXPECT_TRUE(last.error.contains("another device was chosen")) << last.error.toStdString();
  EXPECT_TRUE(watching.closedByConsole());
}

TEST_F(ConsoleServiceTest, TenClientsAtOnceAllGetTheirAnswersAndTheFanItsCommandsInOrder) {
  chooseFan();
  const qsizetype from = writes().size();
  std::vector<std::unique_ptr<Peer>> peers;
  for (int i = 0; i < 10; ++i) peers.push_back(std::make_unique<Peer>(name));
  // Asked in this order, each once its connection is up; the console reads them as they come.
  const int gears[] = {1, 2, 3, 4};
  for (int i = 0; i < 4; ++i) {
    peers[size_t(i)]->ask(gearRequest({{}, false, gears[i]}));
    // Each gear request has its own connection, and nothing orders bytes across connections. The
    // pause lets the console read one request before the next is sent, which the check of the
    // command order relies on.
    spinFor(std::chrono::milliseconds(20));
  }
  for (size_t i = 4; i < 7; ++i) peers[i]->ask(statusRequest({}));
  for (size_t i = 7; i < 10; ++i) peers[i]->ask(watchRequest({}));
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(sendOutcomeOf(peers[size_t(i)]->next()).succeeded());
  for (size_t i = 4; i < 7; ++i) EXPECT_TRUE(frameOf(peers[i]->next()).sample);
  for (size_t i = 7; i < 10; ++i) {
    EXPECT_EQ(fanOf(peers[i]->next()).serial, "VT2A01");
    EXPECT_TRUE(frameOf(peers[i]->next()).sample);
  }
  EXPECT_EQ(sentSince(from).join(u' ').toStdString(), "GEAR=1, GEAR=2, GEAR=3, GEAR=4,");
  // Drops all ten connections at once, three of them with a watch still running; the new client
  // then shows that the console still answers.
  peers.clear();
  Peer after(name);
  EXPECT_TRUE(after.call(statusRequest({})).ok);
}

TEST_F(ConsoleServiceTest, MalformedOversizedAndUnknownRequestsAreRefusedAndTheConsoleGoesOn) {
  chooseFan();
  // The cases fall into two groups. A line that cannot be read as a request of this version ends
  // the connection and carries no refusal kind. A readable request with an unknown verb or bad
  // arguments is refused by kind, and the connection stays open.
  const struct {
    QByteArray bytes;
    bool closes;
    Refusal refusal;
  } cases[] = {
      {"not json\n", true, Refusal::None},
      {R"({"version":2,"verb":"status"})"
       "\n",
       true, Refusal::None},
      // No end of line in sight: refused once the line is longer than the limit.
      {QByteArray(kMaxLineBytes + 10, 'x'), true, Refusal::None},
      {R"({"version":1,"verb":"frobnicate"})"
       "\n",
       false, Refusal::UnknownVerb},
      {R"({"version":1,"verb":"gear","args":{"gear":9,"safe":false}})"
       "\n",
       false, Refusal::Arguments},
      {R"({"version":1,"verb":"gear","args":{"gear":2}})"
       "\n",
       false, Refusal::Arguments},
  };
  const qsizetype before = writes().size();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes.left(60).toStdString());
    // Each case gets a fresh connection, since some of them end theirs.
    Peer peer(name);
    peer.send(c.bytes);
    const Reply reply = peer.next();
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(refusalOf(reply), c.refusal) << reply.error.toStdString();
    if (c.closes) {
      EXPECT_TRUE(peer.closedByConsole());
    } else {
      // A second request on the same connection shows that the refusal left it in working order.
      EXPECT_TRUE(holdingOf(peer.call(holdingRequest())));
    }
  }
  EXPECT_EQ(writes().size(), before);
  Peer after(name);
  EXPECT_TRUE(after.call(statusRequest({})).ok);
}

TEST_F(ConsoleServiceTest, ProfilesAreSavedAppliedAndDeletedThroughTheConsolesStore) {
  chooseFan();
  Peer peer(name);
  // The pwm object is keyed by gear number as text, so "3": 60 becomes GSET3=60 when the profile
  // is applied.
  const QJsonObject quiet{
      {"version", 1}, {"name", "Quiet"}, {"gear", 3}, {"pwm", QJsonObject{{"3", 60}}}};
  const ProfileFileResult saved = profileFileResultOf(peer.call(profileSaveRequest(quiet)));
  EXPECT_EQ(saved.name, "Quiet");
  EXPECT_FALSE(saved.replaced);
  EXPECT_TRUE(QFileInfo::exists(saved.file)) << saved.file.toStdString();
  // Saved as "Quiet" and found as "quiet": names match whatever their case. The apply below asks
  // for "QUIET", and its sentence still uses the name as saved.
  EXPECT_TRUE(console->profiles().find("quiet"));
  EXPECT_TRUE(profileFileResultOf(peer.call(profileSaveRequest(quiet))).replaced);
  QJsonObject broken = quiet;
  broken.insert("gear", 7);
  EXPECT_EQ(refusalOf(peer.call(profileSaveRequest(broken))), Refusal::Arguments);

  const qsizetype from = writes().size();
  const ApplyResult applied =
      applyResultOf(peer.call(profileApplyRequest({{}, true, QStringLiteral("QUIET")})));
  EXPECT_EQ(applied.end, ApplyEnd::Applied) << applied.sentence.toStdString();
  EXPECT_EQ(applied.sentence, "Profile \"Quiet\" applied.");
  // The gear's PWM value goes out before the gear is selected, so the fan does not first run gear
  // 3 at its old value.
  EXPECT_EQ(sentSince(from), (QStringList{"GSET3=60,", "GEAR=3,"}));
  EXPECT_EQ(applied.log.size(), 2);
  EXPECT_EQ(console->activeProfile(), "Quiet");

  // A profile the fan's telemetry does not show is answered as not shown.
  sim.setRate("VT2A01", 0);
  const ApplyResult unseen =
      applyResultOf(peer.call(profileApplyRequest({{}, false, QStringLiteral("Quiet")})));
  // The telemetry is set going again before the check, so the rest of the test has a fan that
  // reports.
  sim.setRate("VT2A01", 20);
  EXPECT_EQ(unseen.end, ApplyEnd::NotShown);

  const ProfileFileResult deleted = profileFileResultOf(peer.call(profileDeleteRequest("quiet")));
  EXPECT_EQ(deleted.file, saved.file);
  EXPECT_FALSE(QFileInfo::exists(saved.file));
  const Reply missing = peer.call(profileApplyRequest({{}, false, QStringLiteral("Quiet")}));
  EXPECT_FALSE(missing.ok);
  // A missing profile is a plain failure with no refusal kind; only the text tells a client what
  // went wrong.
  EXPECT_EQ(refusalOf(missing), Refusal::None);
  EXPECT_TRUE(missing.error.startsWith("no profile \"Quiet\"")) << missing.error.toStdString();
}

// Wherever the hand comes from (a gear card, the tray's gear item, aeroluxctl through the
// console), during an apply it is the hand's gear that stays, the apply stops, and the profile
// active before is marked changed.
TEST_F(ConsoleServiceTest, AChangeByHandDuringAnApplyStopsItAndMarksTheActiveProfileChanged) {
  chooseFan();
  Profile quiet;
  quiet.name = QStringLiteral("Quiet");
  quiet.gear = 3;
  // gearPwm counts from 0, so index 2 is gear 3, the gear this profile selects.
  quiet.gearPwm[2] = 60;
  Profile breeze;
  breeze.name = QStringLiteral("Breeze");
  // Breeze sets a curve and no gear. Its upload of 10 x 2 = 20 points takes many commands, which
  // leaves time for a hand to come in between.
  breeze.gear = FanLimits::kNoGear;
  CurveFile curve;
  curve.points = {40, 55, 70, 60, 45, 35, 50, 65, 50, 40};
  curve.cycleSeconds = 60;
  curve.pointsPerGroup = 2;
  breeze.curve = curve;
  console->profiles().save(quiet);
  console->profiles().save(breeze);
  Peer peer(name);
  QSignalSpy ends(&console->applier(), &ProfileApplier::finished);

  struct Hand {
    const char* from;
    int gear;
    std::function<void(int)> choose;
  };
  // The gears 1, 2 and 4 leave out Quiet's gear 3, so a fan that shows the hand's gear cannot just
  // be showing the profile's. A gear card is tapped by its index from 0, while the tray and
  // aeroluxctl give the gear number.
  const std::vector<Hand> hands{
      {"a gear card", 1, [&](int gear) { page->tapGear(gear - 1); }},
      {"the tray", 2, [&](int gear) { emit console->tray().gearChosen(gear); }},
      {"aeroluxctl", 4,
       [&](int gear) {
         peer.ask(gearRequest({{}, false, gear}));
       }},
  };
  for (const Hand& hand : hands) {
    SCOPED_TRACE(hand.from);
    // Cleared for each hand, so that entry 0 is the end of Quiet's apply and entry 1 the end of
    // Breeze's.
    ends.clear();
    ASSERT_NE(console->applyProfile("Quiet"), 0);
    ASSERT_TRUE(spinUntil([&] { return ends.count() == 1; }, std::chrono::seconds(10)));
    ASSERT_EQ(console->activeProfile(), "Quiet");
    ASSERT_FALSE(console->activeChanged());
    ASSERT_TRUE(waitIdle());

    const qsizetype from = writes().size();
    ASSERT_NE(console->applyProfile("Breeze"), 0);
    // Once WIND_SUM is out the upload has begun, so the hand's change meets an apply in progress
    // and not one still waiting to start.
    ASSERT_TRUE(spinUntil([&] { return sentSince(from).contains("WIND_SUM=20,"); }));
    hand.choose(hand.gear);
    ASSERT_TRUE(spinUntil([&] { return ends.count() == 2; }, std::chrono::seconds(10)));
    const ApplyOutcome stopped = ends.at(1).at(1).value<ApplyOutcome>();
    EXPECT_EQ(stopped.end, ApplyOutcome::End::Superseded);
    EXPECT_EQ(stopped.reason, "a change by hand");
    if (QString(hand.from) == "aeroluxctl") {
      // This reply is read even though the fan shows the result, because a line left in the buffer
      // would be taken for the answer to a later request.
      EXPECT_TRUE(sendOutcomeOf(peer.next()).succeeded());
    }
    ASSERT_TRUE(waitIdle());
    const QStringList sent = sentSince(from);
    const QString handGear = QStringLiteral("GEAR=%1,").arg(hand.gear);
    EXPECT_EQ(sent.last(), handGear) << sent.join(' ').toStdString();
    EXPECT_FALSE(sent.contains("GEAR=0,"));
    EXPECT_TRUE(spinUntil([&] { return fan().gear == hand.gear; }));
    // Breeze did not finish, so it does not become active: Quiet keeps its place and only gains
    // the changed mark.
    EXPECT_EQ(console->activeProfile(), "Quiet");
    EXPECT_TRUE(console->activeChanged());
  }
}

TEST_F(ConsoleServiceTest, SaveCurrentAsAfterAnApplyHoldsTheApplysPwmValues) {
  chooseFan();
  Profile night;
  night.name = QStringLiteral("Night");
  night.gear = 2;
  night.gearPwm[1] = 45;
  // A value for gear 4, which the profile does not select. The copy must hold it as well, so it
  // cannot be made from the selected gear alone.
  night.gearPwm[3] = 80;
  console->profiles().save(night);
  QSignalSpy ends(&console->applier(), &ProfileApplier::finished);
  ASSERT_NE(console->applyProfile("Night"), 0);
  ASSERT_TRUE(spinUntil([&] { return ends.count() == 1; }, std::chrono::seconds(10)));
  ASSERT_EQ(ends.at(0).at(1).value<ApplyOutcome>().end, ApplyOutcome::End::Applied);

  console->openProfilesSheet();
  ASSERT_TRUE(console->sheet());
  emit console->sheet()->saveCurrentRequested(QStringLiteral("Copy"));
  const std::optional<Profile> copy = console->profiles().find("Copy");
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->gear, 2);
  EXPECT_EQ(copy->gearPwm, night.gearPwm);
  console->sheet()->close();
}

}  // namespace
}  // namespace aerolux::test
