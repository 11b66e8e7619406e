#include "home_page.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QVBoxLayout>

#include "click_guard.h"
#include "command_sender.h"
#include "curve_page.h"
#include "curve_upload.h"
#include "device_dialog.h"
#include "fan_reconnect.h"
#include "fan_recovery.h"
#include "main_view.h"
#include "remembered_settings.h"
#include "unhandled_error.h"

namespace aerolux {
namespace {

const QString kCurveFileFilter = QStringLiteral("Curve files (*.json);;All files (*)");

// A file error for the window's message: the file by its name, the folders are in the field's
// tooltip.
QString shortMessage(const CurveFileError& error) {
  const QString name = QFileInfo(error.file()).fileName();
  if (error.file().isEmpty() || !error.message().startsWith(error.file())) return error.message();
  return name + error.message().mid(error.file().size());
}

}  // namespace

HomePage::HomePage(QWidget* parent)
    : QWidget(parent),
      store_(new HomeStore(this)),
      view_(new MainView(this)),
      chooser_(std::make_unique<DialogFileChooser>()),
      recovery_(new FanRecovery(store_, this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view_);

  curvePage_ = new CurvePage(view_);
  view_->setCurvePage(curvePage_, [this](const HomeState& s) { curvePage_->render(s); });

  connect(store_, &HomeStore::changed, this, &HomePage::render);
  clickGuard_ = new ClickGuard(this);

  connect(view_, &MainView::selectDeviceRequested, this, &HomePage::openDeviceDialog);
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
  connect(view_, &MainView::recordToggled, this, &HomePage::setRecording);
  store_->setFrameTap([this](std::span<const uint8_t> frame) { recordFrame(frame); });
  connect(view_, &MainView::cleanLogPressed, this, [this] {
    store_->setState([](HomeState& s) {
      s.sendLog.clear();
      ++s.sendLogEpoch;
    });
  });

  connect(curvePage_, &CurvePage::curveChanged, this, [this](const CurveOptionsList& list) {
    store_->setState([&list](HomeState& s) { s.curveOptions = list; });
    rememberCurveSoon();
  });
  connect(curvePage_, &CurvePage::timeCycleEdited, this, &HomePage::editTimeCycle);
  connect(curvePage_, &CurvePage::pointsPerGroupEdited, this, &HomePage::editPointsPerGroup);
  connect(curvePage_, &CurvePage::setCurvePressed, this, &HomePage::pressSetCurve);
  connect(curvePage_, &CurvePage::resetCurvePressed, this, &HomePage::pressResetCurve);
  connect(curvePage_, &CurvePage::chooseCurveFilePressed, this, &HomePage::chooseCurveFile);
  connect(curvePage_, &CurvePage::loadCurveFilePressed, this, &HomePage::loadCurveFile);
  connect(curvePage_, &CurvePage::saveCurveFilePressed, this, &HomePage::saveCurveFile);

  rememberTimer_.setSingleShot(true);
  rememberTimer_.setInterval(500);
  connect(&rememberTimer_, &QTimer::timeout, this, &HomePage::rememberCurveNow);
  if (const auto remembered = rememberedCurve(QSettings())) applyCurve(*remembered);

  render();
}

HomePage::~HomePage() {
  if (rememberTimer_.isActive()) rememberCurveNow();
  recorder_.stop();
}

void HomePage::rememberCurveSoon() { rememberTimer_.start(); }

void HomePage::rememberCurveNow() {
  rememberTimer_.stop();
  QSettings settings;
  rememberCurve(settings, curve());
}

void HomePage::askCurveFile(FileChooser::Request::Mode mode,
                            std::function<void(const QString&)> then) {
  const QString chosen = store_->state().curveFile;
  FileChooser::Request request;
  request.mode = mode;
  request.filter = kCurveFileFilter;
  request.defaultSuffix = QStringLiteral("json");
  if (mode == FileChooser::Request::Save) {
    request.caption = QStringLiteral("Save Curve File");
    request.start = chosen.isEmpty()
                        ? QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                              .filePath(QStringLiteral("curve.json"))
                        : chosen;
  } else {
    request.caption = QStringLiteral("Choose Curve File");
    request.start = chosen.isEmpty()
                        ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                        : QFileInfo(chosen).absolutePath();
  }
  QPointer<HomePage> self(this);
  chooser_->choose(window(), request, [self, then = std::move(then)](const QString& path) {
    if (self && !path.isEmpty()) then(path);
  });
}

void HomePage::chooseCurveFile() {
  QPointer<HomePage> self(this);
  askCurveFile(FileChooser::Request::Open, [self](const QString& path) {
    if (self) self->store_->setState([&path](HomeState& s) { s.curveFile = path; });
  });
}

void HomePage::loadCurveFile() {
  const QString chosen = store_->state().curveFile;
  if (chosen.isEmpty()) {
    QPointer<HomePage> self(this);
    askCurveFile(FileChooser::Request::Open, [self](const QString& path) {
      if (self) self->loadCurveFrom(path);
    });
    return;
  }
  loadCurveFrom(chosen);
}

void HomePage::saveCurveFile() {
  const QString chosen = store_->state().curveFile;
  if (chosen.isEmpty()) {
    QPointer<HomePage> self(this);
    askCurveFile(FileChooser::Request::Save, [self](const QString& path) {
      if (self) self->saveCurveTo(path);
    });
    return;
  }
  saveCurveTo(chosen);
}

QString HomePage::defaultRecordingName(const QString& serial, const QDateTime& at) {
  QString safeSerial = serial;
  // The serial comes from the fan: nothing in it may reach outside the file name.
  safeSerial.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_-]")), QStringLiteral("_"));
  return QStringLiteral("aerolux-%1-%2.csv")
      .arg(safeSerial.isEmpty() ? QStringLiteral("fan") : safeSerial,
           at.toString(QStringLiteral("yyyy-MM-dd-HHmmss")));
}

void HomePage::setRecording(bool on) {
  store_->requestRefresh();  // the control shows the state, not the press
  if (!on) {
    if (recorder_.isRecording()) stopRecording();
    return;
  }
  if (recorder_.isRecording() || askingRecordingFile_ || state().device.isNull()) return;
  FileChooser::Request request;
  request.mode = FileChooser::Request::Save;
  request.caption = QStringLiteral("Record Telemetry");
  request.start =
      QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
          .filePath(defaultRecordingName(state().deviceSn, QDateTime::currentDateTime()));
  request.filter = QStringLiteral("CSV files (*.csv);;All files (*)");
  request.defaultSuffix = QStringLiteral("csv");
  askingRecordingFile_ = true;
  QPointer<HomePage> self(this);
  chooser_->choose(window(), request, [self](const QString& path) {
    if (!self) return;
    self->askingRecordingFile_ = false;
    if (path.isEmpty()) {
      self->store_->requestRefresh();
      return;
    }
    self->startRecording(path);
  });
}

void HomePage::startRecording(const QString& path) {
  if (!recorder_.start(path)) {
    showError(QStringLiteral("Recording not started: %1").arg(recorder_.errorString()));
    store_->requestRefresh();
    return;
  }
  store_->setState([&path](HomeState& s) {
    s.recordingFile = path;
    s.recordingRows = 0;
  });
}

void HomePage::recordFrame(std::span<const uint8_t> frame) {
  if (!recorder_.isRecording()) return;
  if (!recorder_.record(QDateTime::currentDateTime(), frame)) {
    stopRecording(recorder_.errorString());
    return;
  }
  const qint64 rows = recorder_.rowsWritten();
  store_->setLiveState([rows](HomeState& s) { s.recordingRows = rows; });
}

void HomePage::stopRecording(const QString& why) {
  const QString name = QFileInfo(recorder_.fileName()).fileName();
  const bool complete = recorder_.stop();
  const qint64 rows = recorder_.rowsWritten();
  store_->setState([](HomeState& s) {
    s.recordingFile.clear();
    s.recordingRows = 0;
  });
  if (!complete) {
    showError(QStringLiteral("Recording stopped: %1").arg(recorder_.errorString()));
  } else if (!why.isEmpty()) {
    const QString count = rows == 1 ? QStringLiteral("1 row") : QStringLiteral("%1 rows").arg(rows);
    showError(QStringLiteral("Recording stopped (%1): %2 in %3").arg(why, count, name));
  }
}

void HomePage::loadCurveFrom(const QString& path) {
  try {
    const CurveFile curve = readCurveFile(path);
    applyCurve(curve);
    store_->setState([&path](HomeState& s) { s.curveFile = path; });
    rememberCurveSoon();
  } catch (const CurveFileError& error) {
    showError(shortMessage(error));
  }
}

void HomePage::saveCurveTo(const QString& path) {
  try {
    writeCurveFile(path, curve());
    store_->setState([&path](HomeState& s) { s.curveFile = path; });
  } catch (const CurveFileError& error) {
    showError(shortMessage(error));
  }
}

void HomePage::applyCurve(const CurveFile& curve) {
  store_->setState([&curve](HomeState& s) {
    s.curveOptions = {
        CoordinatesOptions<CoordinateType>(CoordinateType::defaultType, curve.points)};
    s.timeCycle = curve.cycleSeconds;
    s.pointsPerGroup = curve.pointsPerGroup;
    s.timeCycleInput = QString::number(curve.cycleSeconds);
    s.pointsPerGroupInput = QString::number(curve.pointsPerGroup);
  });
}

CurveFile HomePage::curve() const {
  const HomeState& s = store_->state();
  CurveFile curve;
  curve.points = store_->curveValues();
  curve.cycleSeconds = s.timeCycle;
  curve.pointsPerGroup = s.pointsPerGroup;
  return curve;
}

void HomePage::render(RefreshScope scope) {
  view_->render(store_->state(), scope);
  emit rendered();
}

void HomePage::showError(const QString& message) { view_->showError(message); }

void HomePage::openDeviceDialog() {
  auto* dialog = new MyDialog(window());
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // The dialog scans and identifies on its own; the wait for a lost fan stands still meanwhile.
  recovery_->reconnect().setPaused(true);
  connect(dialog, &QDialog::finished, this, [this, dialog] {
    if (const auto& at = dialog->lastClickPosition()) clickGuard_->arm(*at);
    applyDeviceChoice(dialog->result());
    recovery_->reconnect().setPaused(false);
  });
  dialog->open();
}

void HomePage::fanLost() { recovery_->fanLost(); }

FanReconnect& HomePage::reconnect() { return recovery_->reconnect(); }

void HomePage::applyDeviceChoice(const std::optional<DeviceEntry>& result) {
  if (result) {
    const DeviceHandle previous = store_->state().device;
    store_->setState([&](HomeState& s) {
      s.clear();
      s.deviceSn = result->sn;
      s.device = result->device;
      s.pageStatus.reset();
    });
    if (recorder_.isRecording()) stopRecording();
    recovery_->reconnect().stop();
    store_->setNotify(result->device);
    // The page holds one device. The one it leaves is closed, after the new one was opened, so
    // that hidapi is not shut down in between; otherwise every choice (every replug of the fan)
    // would keep one more handle open for the rest of the run.
    if (previous.isOpen() && !previous.sameObject(result->device)) {
      detach(DeviceHandle(previous).close());
    }
  }
  store_->requestRefresh();
}

QCoro::Task<> HomePage::sendThen(DeviceHandle device, QCoro::Task<> send,
                                 std::function<void(HomeState&)> completion) {
  QPointer<HomeStore> store(store_);
  QPointer<HomePage> self(this);
  std::exception_ptr failure;
  try {
    co_await std::move(send);
  } catch (...) {
    failure = std::current_exception();
  }
  if (store && store->holds(device)) store->setState(completion);
  if (failure && store && self && store->holds(device)) {
    // With telemetry off a failed write is the first sign of an unplugged fan.
    detach(self->recovery_->checkFanAfterFailedWrite(device));
  }
  if (failure) std::rethrow_exception(failure);
}

void HomePage::tapGear(int index) {
  const HomeState& s = store_->state();
  auto toggle = [index](HomeState& state) {
    state.selectedGear = state.selectedGear == index ? -1 : index;
  };
  if (s.enableCtrl && !s.device.isNull()) {
    const int gear = index == s.selectedGear ? 0 : index + 1;
    detach(sendThen(s.device, send(store_, s.device, QStringLiteral("GEAR"), gear),
                    [toggle](HomeState& st) {
                      toggle(st);
                      st.busy = false;
                    }));
  } else {
    store_->setState(toggle);
  }
}

void HomePage::pressSet() {
  const HomeState& s = store_->state();
  if (s.device.isNull() || s.selectedGear < 0 || s.selectedGear >= s.gearKeys.size()) return;
  detach(sendThen(s.device, send(store_, s.device, s.gearKeys[s.selectedGear], s.gearPwm),
                  [](HomeState& st) { st.busy = false; }));
}

void HomePage::pressResetGears() {
  const HomeState& s = store_->state();
  if (s.device.isNull()) return;
  detach(sendThen(s.device, send(store_, s.device, QStringLiteral("GCLR"), 0),
                  [](HomeState& st) { st.busy = false; }));
}

void HomePage::setNotifyOn(bool on) {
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
  store_->setState([](HomeState& s) { s.selectedGear = -1; });
  detach(sendCurve(store_, device));
}

void HomePage::pressResetCurve() {
  const DeviceHandle device = store_->state().device;
  if (device.isNull()) return;
  store_->setState([](HomeState& s) { s.selectedGear = -1; });
  detach(sendThen(device, send(store_, device, QStringLiteral("WIND_CLR"), 0),
                  [](HomeState& st) { st.busy = false; }));
}

void HomePage::editTimeCycle(const QString& text) {
  const auto value = acceptedNumber(text, kTimeCycleMin, kTimeCycleMax);
  store_->setState([&](HomeState& s) {
    s.timeCycleInput = text;
    if (value) s.timeCycle = *value;
  });
  if (value) rememberCurveSoon();
}

void HomePage::editPointsPerGroup(const QString& text) {
  const auto value = acceptedNumber(text, kPointsPerGroupMin, kPointsPerGroupMax);
  store_->setState([&](HomeState& s) {
    s.pointsPerGroupInput = text;
    if (value) s.pointsPerGroup = *value;
  });
  if (value) rememberCurveSoon();
}

}  // namespace aerolux
