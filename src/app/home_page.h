#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>
#include <functional>
#include <optional>

#include "curve_file.h"
#include "discovery.h"
#include "fan_commands.h"
#include "file_chooser.h"
#include "file_question.h"
#include "home_store.h"
#include "remembered_settings.h"
#include "telemetry_recording.h"

namespace aerolux {

class ClickGuard;
class CurveFileWork;
class MainView;
class CurvePage;
class FanSearch;
class FanRecovery;

// The one page of the main window: owns the state, draws the screens from it on every refresh and
// runs what the user asks for.
class HomePage : public QWidget {
  Q_OBJECT

 public:
  explicit HomePage(QWidget* parent = nullptr);
  ~HomePage() override;

  HomeStore& store() { return *store_; }
  const HomeState& state() const { return store_->state(); }
  MainView& view() { return *view_; }

  // Shows the device dialog (window-modal, without blocking the loop) and applies its result.
  void openDeviceDialog();
  // The dialog closed: nothing changes without an entry; with one the page starts over with that
  // fan and its telemetry.
  void applyDeviceChoice(const std::optional<DeviceEntry>& result);
  // At start: opens the fan chosen in an earlier run as a choice in the dialog does, once the
  // search has found it by its serial; until then the page waits for it as for a lost fan. Nothing
  // when no fan was chosen before, or when this is turned off in the settings. A choice in the
  // dialog wins over a search still running.
  void openEarlierFan();
  bool looksForEarlierFan() const;

  void showError(const QString& message);
  void showStatus(const QString& message);
  // Writes a curve change that is still waiting to be remembered, at once.
  void rememberNow() { rememberer_.flush(); }

  // Handlers of the controls.
  void tapGear(int index);
  void pressSet();
  void pressResetGears();
  void setNotifyOn(bool on);
  void pressSetCurve();
  void pressResetCurve();
  // Selects `gear` (0: none, the curve plays), as a gear card does: the tray's gear items.
  void chooseGear(int gear);
  // The same, for whoever tells its failure itself: the task fails as the write did. No fan:
  // nothing is sent.
  QCoro::Task<> sendGear(int gear);

  // A command asked for from outside the window (aeroluxctl through the console): sent as the
  // controls send theirs, in the same queue, and a change by hand, but with the request's own
  // Safely Ctrl. `outcome` counts its one command. No fan: nothing is sent (written 0).
  struct AskedSend {
    UploadOutcome outcome;
    // What the send added to the send log, as PageHost::log keeps it.
    QStringList log;
  };
  QCoro::Task<AskedSend> sendAsked(FanCommand command, bool safelyCtrl);
  // The curve becomes the Curve page's curve and is uploaded as Set Curve uploads it.
  QCoro::Task<AskedSend> uploadAsked(CurveFile curve, bool safelyCtrl);

  // Awaited before a command of a control is sent: a profile's apply lets it through between two
  // of its units.
  void setHandGate(std::function<QCoro::Task<>()> gate) { handGate_ = std::move(gate); }
  void editTimeCycle(const QString& text);
  void editPointsPerGroup(const QString& text);

  // A recording (TelemetryRecording) also ends, its file complete, when another device is chosen
  // and when the page goes away; an unplugged fan's recording goes on in the same file when the
  // fan is back.
  const TelemetryRecorder& recorder() const { return recording_->recorder(); }

  // While the returned object lives (any copy), telemetry keeps its full pace although the window
  // is hidden: for whoever needs every frame then (a client watching through the console's socket,
  // a profile's check). Without any, a hidden window that records nothing takes far fewer frames.
  std::shared_ptr<void> keepFullPace();

  // The chosen fan's wait after it went away (FanRecovery).
  FanSearch& search();

  // Where the file dialogs come from; tests answer them in place of the user.
  void setFileChooser(std::unique_ptr<FileChooser> chooser) { chooser_ = std::move(chooser); }
  FileChooser& fileChooser() { return *chooser_; }

 signals:
  // Emitted after each refresh has been drawn (tests and benchmarks wait for it).
  void rendered();
  // A control changed the gear, a PWM value or the curve: the active profile no longer holds.
  void changedByHand();
  // A fan was chosen, or the chosen fan came back: the page holds it now (an open that fails
  // leaves the page waiting for it, and its return is told again).
  void fanAppeared();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void render(RefreshScope scope = RefreshScope::Everything);
  // Awaits a send to `device`, then applies `completion` whether it failed or not, unless the page
  // has left that device meanwhile; the failure still goes to the unhandled-error handler.
  QCoro::Task<> sendThen(DeviceHandle device, QCoro::Task<> send,
                         std::function<void(HomeState&)> completion);
  // Sends the command that `build` makes, as sendThen does. The controls never offer what the fan
  // refuses; should the page still ask for it, that is told and nothing is sent.
  void sendBuilt(DeviceHandle device, const std::function<FanCommand()>& build,
                 std::function<void(HomeState&)> completion);
  // The curve upload, told once in the window's message line when it did not succeed.
  QCoro::Task<> uploadCurve(DeviceHandle device);

  // Puts a curve with its cycle and steps per point on the page, fields included.
  void applyCurve(const CurveFile& curve);
  // The page's curve as a file holds it.
  CurveFile curve() const;
  // The page's file chooser, in front of its window.
  FileQuestion askFile();

  // Sends `command` in its turn once the hand gate lets it through; through `host` when one is
  // given, else as the page's own.
  QCoro::Task<> sendByHand(DeviceHandle device, FanCommand command,
                           std::function<void(HomeState&)> completion, CommandHost* host = nullptr);

  HomeStore* store_;
  MainView* view_;
  std::function<QCoro::Task<>()> handGate_;
  // A refresh came while the page was not shown.
  bool hiddenChanges_ = false;
  std::unique_ptr<FileChooser> chooser_;
  FanRecovery* recovery_;
  TelemetryRecording* recording_;
  CurveFileWork* curveFiles_;
  // The curve settings as the next start will find them, also when the page goes away.
  CurveRememberer rememberer_;
  CurvePage* curvePage_ = nullptr;
  // The rest of a double-click that closed the dialog must not reach the page.
  ClickGuard* clickGuard_ = nullptr;
};

}  // namespace aerolux
