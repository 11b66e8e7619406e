#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>
#include <functional>
#include <optional>

#include "curve_file.h"
#include "discovery.h"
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

  void showError(const QString& message);

  // Handlers of the controls.
  void tapGear(int index);
  void pressSet();
  void pressResetGears();
  void setNotifyOn(bool on);
  void pressSetCurve();
  void pressResetCurve();
  void editTimeCycle(const QString& text);
  void editPointsPerGroup(const QString& text);

  // The Curve page's file row (CurveFileWork); a file's trouble goes to the window's message.
  void chooseCurveFile();
  void loadCurveFile();
  void saveCurveFile();
  // The record control (TelemetryRecording). A recording also ends, its file complete, when
  // another device is chosen and when the page goes away; an unplugged fan's recording goes on in
  // the same file when the fan is back.
  void setRecording(bool on);
  const TelemetryRecorder& recorder() const { return recording_->recorder(); }
  // The file name a new recording is offered under.
  static QString defaultRecordingName(const QString& serial, const QDateTime& at);

  // The chosen fan went away: its dead handle is closed at once (the kernel keeps its node while
  // it is open), the page says it waits and keeps its log, curve, chart and recording, and a scan
  // looks for a fan with the same serial every two seconds while no device dialog is open. When
  // it is back the page opens it and streams on; choosing a device in the dialog ends the wait.
  void fanLost();
  FanSearch& search();

  // Where the file dialogs come from; tests answer them in place of the user.
  void setFileChooser(std::unique_ptr<FileChooser> chooser) { chooser_ = std::move(chooser); }
  FileChooser& fileChooser() { return *chooser_; }

  // Puts a curve with its cycle and steps per point on the page, fields included.
  void applyCurve(const CurveFile& curve);
  // The page's curve as a file holds it.
  CurveFile curve() const;

 signals:
  // Emitted after each refresh has been drawn (tests and benchmarks wait for it).
  void rendered();

 private:
  void render(RefreshScope scope = RefreshScope::Everything);
  // Awaits a send to `device`, then applies `completion` whether it failed or not, unless the page
  // has left that device meanwhile; the failure still goes to the unhandled-error handler.
  QCoro::Task<> sendThen(DeviceHandle device, QCoro::Task<> send,
                         std::function<void(HomeState&)> completion);

  // The curve settings as the next start will find them (CurveRememberer), also when the page
  // goes away.
  void rememberCurveSoon();
  // The page's file chooser, in front of its window.
  FileQuestion askFile();

  HomeStore* store_;
  MainView* view_;
  std::unique_ptr<FileChooser> chooser_;
  FanRecovery* recovery_;
  TelemetryRecording* recording_;
  CurveFileWork* curveFiles_;
  CurveRememberer rememberer_;
  CurvePage* curvePage_ = nullptr;
  // The rest of a double-click that closed the dialog must not reach the page.
  ClickGuard* clickGuard_ = nullptr;
};

}  // namespace aerolux
