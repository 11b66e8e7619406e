/*
 * Connects the controls of the view to the page's state and to the fan. A control's signal reaches
 * a handler here, which changes the store's state, and the store's `changed` signal leads back to
 * render(), which draws from that state. Fan commands run as coroutines: they wait for a turn in
 * the store's send queue, then for the hand gate, then send, and their result enters the state
 * only if the page still holds the same device. A fan chosen in the dialog and one found from an
 * earlier run both go through applyDeviceChoice(). The page can be destroyed during a wait, so the
 * coroutines check a QPointer before they use its members again.
 */
#include "home_page.h"

#include <QPointer>
#include <QSettings>
#include <QVBoxLayout>

#include "click_guard.h"
#include "command_sender.h"
#include "curve_file_work.h"
#include "curve_page.h"
#include "curve_upload.h"
#include "device_dialog.h"
#include "device_errors.h"
#include "fan_memory.h"
#include "fan_recovery.h"
#include "fan_search.h"
#include "hid_access.h"
#include "main_view.h"
#include "page_host.h"
#include "remembered_settings.h"
#include "send_queue.h"
#include "telemetry_recording.h"
#include "unhandled_error.h"

namespace aerolux {
// Members are initialized in the order of their declaration, so store_ must stay declared above
// recovery_, recording_ and curveFiles_, which receive it here.
HomePage::HomePage(QWidget* parent)
    : QWidget(parent),
      store_(new HomeStore(this)),
      view_(new MainView(this)),
      chooser_(std::make_unique<DialogFileChooser>()),
      recovery_(new FanRecovery(store_, this)),
      recording_(new TelemetryRecording(store_, askFile(), this)),
      curveFiles_(new CurveFileWork(store_, askFile(), this)),
      rememberer_([this] { return curve(); }) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view_);

  curvePage_ = new CurvePage(view_);
  view_->setCurvePage(curvePage_, [this](const HomeState& s) { curvePage_->render(s); });

  connect(store_, &HomeStore::changed, this, &HomePage::render);
  connect(recovery_, &FanRecovery::earlierFanFound, this,
          [this](const DeviceEntry& entry) { applyDeviceChoice(entry); });
  clickGuard_ = new ClickGuard(this);

  connect(view_, &MainView::selectDeviceRequested, this, &HomePage::openDeviceDialog);
  connect(recovery_, &FanRecovery::fanReturned, this, &HomePage::fanAppeared);
  connect(view_, &MainView::pageSelected, this,
          [this](int index) { store_->setState([index](HomeState& s) { s.pageIndex = index; }); });
  connect(view_, &MainView::enableCtrlToggled, this,
          [this](bool on) { store_->setState([on](HomeState& s) { s.enableCtrl = on; }); });
  connect(view_, &MainView::safelyCtrlToggled, this,
          [this](bool on) { store_->setState([on](HomeState& s) { s.safelyCtrl = on; }); });
  connect(view_, &MainView::gearTapped, this, &HomePage::tapGear);
  connect(view_, &MainView::setPressed, this, &HomePage::pressSet);
  connect(view_, &MainView::resetGearsPressed, this, &HomePage::pressResetGears);
  connect(view_, &MainView::pwmChanged, this,
          [this](int pwm) { store_->setState([pwm](HomeState& s) { s.gearPwm = pwm; }); });
  connect(view_, &MainView::notifyToggled, this, &HomePage::setNotifyOn);
  connect(view_, &MainView::recordToggled, recording_, &TelemetryRecording::setOn);
  connect(recording_, &TelemetryRecording::recordingChanged, &store_->pace(),
          &FeedPace::setRecording);
  // Made hidden: started in the tray, the window may never be shown.
  store_->pace().setWindowShown(false);
  connect(recording_, &TelemetryRecording::message, this, &HomePage::showError);
  connect(recording_, &TelemetryRecording::notice, this, &HomePage::showStatus);
  connect(view_, &MainView::cleanLogPressed, this, [this] {
    store_->setState([](HomeState& s) {
      s.sendLog.clear();
      ++s.sendLogEpoch;
    });
  });

  connect(curvePage_, &CurvePage::curveChanged, this, [this](const CurveOptionsList& list) {
    store_->setState([&list](HomeState& s) { s.curveOptions = list; });
    rememberer_.changed();
  });
  connect(curvePage_, &CurvePage::timeCycleEdited, this, &HomePage::editTimeCycle);
  connect(curvePage_, &CurvePage::pointsPerGroupEdited, this, &HomePage::editPointsPerGroup);
  connect(curvePage_, &CurvePage::setCurvePressed, this, &HomePage::pressSetCurve);
  connect(curvePage_, &CurvePage::resetCurvePressed, this, &HomePage::pressResetCurve);
  connect(curvePage_, &CurvePage::chooseCurveFilePressed, curveFiles_, &CurveFileWork::choose);
  connect(curvePage_, &CurvePage::loadCurveFilePressed, curveFiles_, &CurveFileWork::load);
  connect(curvePage_, &CurvePage::saveCurveFilePressed, curveFiles_, &CurveFileWork::save);
  connect(curveFiles_, &CurveFileWork::message, this, &HomePage::showError);
  connect(curveFiles_, &CurveFileWork::notice, this, &HomePage::showStatus);
  connect(curveFiles_, &CurveFileWork::loaded, this, [this] { rememberer_.changed(); });

  if (const auto remembered = rememberedCurve(QSettings())) applyCurve(*remembered);

  // The widget is not visible yet, so this draws nothing: it sets hiddenChanges_, and the first
  // show event draws everything.
  render();
}

// Stops the recording while the store, the view and the connections to them still exist; the child
// objects are deleted only after this body, by the base class destructor.
HomePage::~HomePage() { recording_->stop(); }

// The returned function looks up chooser_ and window() when a question is asked, not when it is
// made. The helpers created in the constructor therefore use a chooser that setFileChooser() puts
// in later. The function must not be called after the page is gone.
FileQuestion HomePage::askFile() {
  return [this](const FileChooser::Request& request, std::function<void(const QString&)> done) {
    chooser_->choose(window(), request, std::move(done));
  };
}

void HomePage::applyCurve(const CurveFile& curve) { CurveFileWork::apply(*store_, curve); }

CurveFile HomePage::curve() const { return CurveFileWork::curveOf(*store_); }

void HomePage::render(RefreshScope scope) {
  // A window hidden in the tray draws nothing: the screens catch up, whole, when it is shown.
  if (!isVisible()) {
    hiddenChanges_ = true;
    // Also told when nothing was drawn, so that whoever waits for a refresh gets its signal while
    // the window is hidden.
    emit rendered();
    return;
  }
  // The scope of a skipped refresh is not kept. If a change to one part came while hidden and the
  // next refresh names another part, drawing only that scope would leave the first part stale.
  view_->render(store_->state(), hiddenChanges_ ? RefreshScope::Everything : scope);
  hiddenChanges_ = false;
  emit rendered();
}

void HomePage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  store_->pace().setWindowShown(true);
  // Qt marks the widget visible before it sends the show event, so this render() draws instead of
  // putting the refresh off again.
  if (hiddenChanges_) render(RefreshScope::Everything);
}

void HomePage::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // A minimized window is still visible here (and still drawn): only hiding slows the feed.
  if (!isVisible()) store_->pace().setWindowShown(false);
}

std::shared_ptr<void> HomePage::keepFullPace() { return store_->pace().holdFullPace(); }

void HomePage::showError(const QString& message) { view_->showError(message); }

void HomePage::showStatus(const QString& message) { view_->showStatus(message); }

void HomePage::openDeviceDialog() {
  auto* dialog = new MyDialog(window());
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // The dialog scans and identifies on its own; the wait for a lost fan stands still meanwhile.
  recovery_->search().setPaused(true);
  connect(dialog, &QDialog::finished, this, [this, dialog] {
    if (const auto& at = dialog->lastClickPosition()) clickGuard_->arm(*at);
    // The choice is applied before the pause ends. With an entry, applyDeviceChoice() stops the
    // search first, so lifting the pause does not start a scan for the fan that was left; after a
    // cancel, a search that was waiting goes on.
    applyDeviceChoice(dialog->result());
    recovery_->search().setPaused(false);
  });
  dialog->open();
}

FanSearch& HomePage::search() { return recovery_->search(); }

void HomePage::openEarlierFan() {
  const QSettings settings;
  const std::optional<RememberedFan> fan = rememberedFan(settings);
  const std::shared_ptr<HidAccess> access = HidAccess::instance();
  // Without hidapi nothing can be found; the dialog says why.
  if (!fan || !access || !opensLastFan(settings)) return;
  // The handle is made from the listing of an earlier run, so its path may be out of date; the
  // serial is what identifies the fan.
  recovery_->lookForEarlierFan(fan->serial, DeviceHandle(fan->listedAs, access->library()));
}

bool HomePage::looksForEarlierFan() const { return recovery_->looksForEarlierFan(); }

void HomePage::applyDeviceChoice(const std::optional<DeviceEntry>& result) {
  if (result) {
    recovery_->choiceMade();
    {
      QSettings settings;
      rememberFan(settings, RememberedFan{result->sn, result->device.info()});
    }
    // The old handle and serial must be read before setState() below, which clears the state and
    // puts the new fan in.
    const DeviceHandle previous = store_->state().device;
    const bool sameFan = !previous.isNull() && result->sn == store_->state().deviceSn;
    store_->setState([&](HomeState& s) {
      s.clear();
      s.deviceSn = result->sn;
      s.device = result->device;
      s.pageStatus.reset();
    });
    // The file is complete; the message says why it ended, as every other early end does.
    recording_->stop(sameFan ? QStringLiteral("the device was chosen again")
                             : QStringLiteral("another device was chosen"));
    recovery_->search().stop();
    store_->setNotify(result->device);
    // The page holds one device. The one it leaves is closed, after the new one was opened, so
    // that hidapi is not shut down in between; otherwise every choice (every replug of the fan)
    // would keep one more handle open for the rest of the run.
    if (previous.isOpen() && !previous.sameObject(result->device)) {
      // sameObject() compares handles, not serials. The same fan opened through a new handle still
      // has its old handle closed, while choosing the very handle already held must not close it.
      detach(DeviceHandle(previous).close());
    }
    emit fanAppeared();
  }
  // Reached without an entry too, so a cancelled dialog also ends in a refresh.
  store_->requestRefresh();
}

QCoro::Task<> HomePage::sendThen(DeviceHandle device, QCoro::Task<> send,
                                 std::function<void(HomeState&)> completion) {
  // Both guards are taken before the wait, because the page and its store can be destroyed while
  // the write is under way.
  QPointer<HomeStore> store(store_);
  QPointer<HomePage> self(this);
  std::exception_ptr failure;
  try {
    co_await std::move(send);
  } catch (...) {
    // Held back so that the completion below also runs after a failed send; otherwise the state's
    // busy flag would not be cleared. It is thrown again at the end, for the caller to handle.
    failure = std::current_exception();
  }
  if (store && store->holds(device)) store->setState(completion);
  if (failure && store && self && store->holds(device)) {
    // With telemetry off a failed write is the first sign of an unplugged fan.
    detach(self->recovery_->checkFanAfterFailedWrite(device));
  }
  if (failure) std::rethrow_exception(failure);
}

void HomePage::sendBuilt(DeviceHandle device, const std::function<FanCommand()>& build,
                         std::function<void(HomeState&)> completion) {
  std::optional<FanCommand> command;
  try {
    command = build();
  } catch (const FanCommandRefused&) {
    reportUnhandledError(std::current_exception());
    return;
  }
  // Told as soon as the command is built, before it waits in the queue. A refused command returns
  // above and does not count as a change by hand.
  emit changedByHand();
  detach(sendByHand(device, *command, std::move(completion)));
}

// The device, command and completion are taken by value because the coroutine can run on after its
// caller has returned. `host` is a bare pointer and must outlive the send; sendAsked() ensures
// this by awaiting the task while its host is a local.
QCoro::Task<> HomePage::sendByHand(DeviceHandle device, FanCommand command,
                                   std::function<void(HomeState&)> completion, CommandHost* host) {
  QPointer<HomePage> self(this);
  // `turn` lives until the coroutine ends, so the place in the queue is held through the gate and
  // the whole send. Letting it go earlier would let another queued command in between.
  const auto turn = co_await store_->sendQueue().turn();
  if (!self) co_return;
  if (handGate_) co_await handGate_();
  if (!self) co_return;
  co_await sendThen(device, sendToPage(store_, host ? host : store_, device, command),
                    std::move(completion));
}

void HomePage::chooseGear(int gear) { detach(sendGear(gear)); }

QCoro::Task<> HomePage::sendGear(int gear) {
  const DeviceHandle device = store_->state().device;
  if (device.isNull()) co_return;
  const FanCommand command = selectGear(gear);
  emit changedByHand();
  co_await sendByHand(device, command, [gear](HomeState& st) {
    // Gears count from 1 and selectedGear from 0: gear 3 is stored as 2, and no gear as -1.
    st.selectedGear = gear == FanLimits::kNoGear ? -1 : gear - 1;
    st.busy = false;
  });
}

namespace {

// What the page's state shows once a command asked for from outside has been sent, as after the
// control that sends the same.
std::function<void(HomeState&)> askedCompletion(const FanCommand& command) {
  // Only the keys are compared, so this one sample command recognizes the selection of any gear;
  // which gear it is comes from value().
  if (command.key() == selectGear(FanLimits::kNoGear).key()) {
    const int gear = command.value();
    return [gear](HomeState& s) {
      s.selectedGear = gear == FanLimits::kNoGear ? -1 : gear - 1;
      s.busy = false;
    };
  }
  return [](HomeState& s) { s.busy = false; };
}

}  // namespace

QCoro::Task<HomePage::AskedSend> HomePage::sendAsked(FanCommand command, bool safelyCtrl) {
  const DeviceHandle device = store_->state().device;
  if (device.isNull()) co_return AskedSend{{1, 0, QStringLiteral("no fan is chosen"), false}, {}};
  // Restoring the curve deselects the gear at once, before the send, as pressResetCurve() does.
  if (command.key() == restoreCurve().key()) {
    store_->setState([](HomeState& s) { s.selectedGear = -1; });
  }
  emit changedByHand();
  QPointer<HomePage> self(this);
  // The host lives in this coroutine's frame, so it stays valid through the send below, and its
  // log can be read after a failure as well.
  PageHost host(store_, safelyCtrl);
  // Starts as one command in total and none written; written becomes 1 only when the send returns
  // without an exception.
  AskedSend asked{{1, 0, {}, false}, {}};
  try {
    co_await sendByHand(device, command, askedCompletion(command), &host);
    asked.outcome.written = 1;
  } catch (const DeviceLeftError&) {
    // A fan left for another one is told by this flag alone; firstFailure stays empty.
    asked.outcome.anotherDeviceChosen = true;
  } catch (...) {
    asked.outcome.firstFailure = describeError(std::current_exception());
  }
  asked.log = host.log();
  co_return asked;
}

QCoro::Task<HomePage::AskedSend> HomePage::uploadAsked(CurveFile curve, bool safelyCtrl) {
  const DeviceHandle device = store_->state().device;
  if (device.isNull()) co_return AskedSend{{1, 0, QStringLiteral("no fan is chosen"), false}, {}};
  curve.otherFields = {};
  // The page shows the requested curve from here on, even while the upload still waits for its
  // turn.
  applyCurve(curve);
  // applyCurve() only changes the state, so the rememberer has to be told separately.
  rememberer_.changed();
  store_->setState([](HomeState& s) { s.selectedGear = -1; });
  emit changedByHand();
  QPointer<HomePage> self(this);
  // Taken once for the whole upload, so commands that wait in the same queue cannot land between
  // its parts.
  const auto turn = co_await store_->sendQueue().turn();
  if (!self) co_return AskedSend{{1, 0, QStringLiteral("the console is ending"), false}, {}};
  if (handGate_) co_await handGate_();
  if (!self) co_return AskedSend{{1, 0, QStringLiteral("the console is ending"), false}, {}};
  // The request's curve, whatever the Curve page's fields do meanwhile.
  PageHost host(store_, safelyCtrl, curve);
  const UploadOutcome outcome = co_await uploadToPage(store_, &host, device);
  co_return AskedSend{outcome, host.log()};
}

// With control on and a fan held, the card changes only in the completion, after the send;
// otherwise it changes at once and nothing is sent.
void HomePage::tapGear(int index) {
  const HomeState& s = store_->state();
  auto toggle = [index](HomeState& state) {
    state.selectedGear = state.selectedGear == index ? -1 : index;
  };
  if (s.enableCtrl && !s.device.isNull()) {
    // Tapping the selected card asks for no gear. With index 2 selected, a tap on 2 sends kNoGear
    // and a tap on 0 sends gear 1.
    const int gear = index == s.selectedGear ? FanLimits::kNoGear : index + 1;
    sendBuilt(
        s.device, [gear] { return selectGear(gear); },
        [toggle](HomeState& st) {
          toggle(st);
          st.busy = false;
        });
  } else {
    store_->setState(toggle);
  }
}

void HomePage::pressSet() {
  const HomeState& s = store_->state();
  // selectedGear is -1 when no card is selected, and there is no gear to set then.
  if (s.device.isNull() || s.selectedGear < 0 || s.selectedGear >= s.gearKeys.size()) return;
  const int gear = s.selectedGear + 1;
  // The command is built from the values at the press, so moving the control while it waits in the
  // queue does not change it.
  const int pwm = s.gearPwm;
  sendBuilt(
      s.device, [gear, pwm] { return setGearPwm(gear, pwm); },
      [](HomeState& st) { st.busy = false; });
}

void HomePage::pressResetGears() {
  const HomeState& s = store_->state();
  if (s.device.isNull()) return;
  sendBuilt(s.device, restoreGears, [](HomeState& st) { st.busy = false; });
}

void HomePage::setNotifyOn(bool on) {
  // Stored before the device check, so the switch keeps its position when no fan is held.
  store_->setState([on](HomeState& s) { s.notifyOn = on; });
  const DeviceHandle device = store_->state().device;
  if (device.isNull()) return;
  if (on) {
    store_->setNotify(device);
  } else {
    store_->stopNotify();
  }
}

void HomePage::pressSetCurve() {
  const DeviceHandle device = store_->state().device;
  if (device.isNull()) return;
  // Deselected at the press, not in a completion: the gear stays deselected even if the upload
  // fails.
  store_->setState([](HomeState& s) { s.selectedGear = -1; });
  emit changedByHand();
  detach(uploadCurve(device));
}

QCoro::Task<> HomePage::uploadCurve(DeviceHandle device) {
  QPointer<HomePage> self(this);
  const auto turn = co_await store_->sendQueue().turn();
  if (!self) co_return;
  if (handGate_) co_await handGate_();
  if (!self) co_return;
  // The store is its own host here, so the curve is read from the page's state once the turn has
  // come. An edit made while waiting is uploaded too, unlike in uploadAsked(), which fixes its
  // curve.
  const UploadOutcome outcome = co_await uploadToPage(store_, store_, device);
  // One report for the whole upload: a fan gone mid-upload fails every command after it the same
  // way, which is one thing to tell, not one per command.
  if (self && !outcome.succeeded()) reportUnhandledError(uploadOutcomeSentence(outcome));
}

void HomePage::pressResetCurve() {
  const DeviceHandle device = store_->state().device;
  if (device.isNull()) return;
  store_->setState([](HomeState& s) { s.selectedGear = -1; });
  // The completion only clears busy, since the gear was already deselected above.
  sendBuilt(device, restoreCurve, [](HomeState& st) { st.busy = false; });
}

// The typed text is kept in any case, the number only when it is accepted. If timeCycle is 10 and
// the new text is refused, the field shows that text while timeCycle stays 10.
void HomePage::editTimeCycle(const QString& text) {
  const auto value = acceptedNumber(text, FanLimits::kCycleSeconds);
  store_->setState([&](HomeState& s) {
    s.timeCycleInput = text;
    if (value) s.timeCycle = *value;
  });
  if (value) rememberer_.changed();
}

void HomePage::editPointsPerGroup(const QString& text) {
  const auto value = acceptedNumber(text, FanLimits::kPointsPerGroup);
  store_->setState([&](HomeState& s) {
    s.pointsPerGroupInput = text;
    if (value) s.pointsPerGroup = *value;
  });
  // Refused text leaves the number as it was, so there is nothing new to remember.
  if (value) rememberer_.changed();
}

}  // namespace aerolux
