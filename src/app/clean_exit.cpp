#include "clean_exit.h"

#include <QGuiApplication>
#include <QSessionManager>

#include "hid_access.h"
#include "home_page.h"
#include "main_app.h"
#include "signal_bridge.h"
#include "steady_wait.h"
#include "unhandled_error.h"

namespace aerolux {

CleanExit::CleanExit(std::unique_ptr<MainApp> window, QObject* parent)
    : QObject(parent), window_(std::move(window)) {
  SignalBridge& bridge = SignalBridge::instance();
  connect(&bridge, &SignalBridge::interrupted, this, &CleanExit::stopRequested);
  bridge.catchSignals();
  // Emitted once the loop has ended, and on Windows when the session ends (WM_ENDSESSION): there
  // the process is ended as soon as this returns, so everything is written before.
  connect(qApp, &QCoreApplication::aboutToQuit, this, &CleanExit::end);
#ifndef QT_NO_SESSIONMANAGER
  // The session manager expects the data written before the signal returns.
  connect(
      qGuiApp, &QGuiApplication::commitDataRequest, this,
      [this](QSessionManager&) { keepForSessionEnd(); }, Qt::DirectConnection);
#endif
}

CleanExit::~CleanExit() { end(); }

void CleanExit::keepForSessionEnd() {
  if (window_) window_->rememberNow();
}

void CleanExit::stopRequested() {
  if (window_ && window_->isVisible()) window_->close();
  QCoreApplication::quit();
}

void CleanExit::end() {
  if (!window_) return;
  if (window_->isVisible()) window_->close();
  DeviceHandle fan = window_->home().state().device;
  // The page's destruction writes the waiting curve edit, closes the recording and cancels the
  // fan's telemetry subscription, so that nothing reads from the handle closed below.
  window_.reset();
  // Sends, uploads and applies still in flight wait on timers that the stopped loop will never
  // fire: they end here, unwinding past the window that is now gone, so that none keeps a handle
  // or is left for ever suspended.
  endWaits();
  // A fan that went away was closed when its loss was noticed; one pulled out since is closed like
  // any other, which hidapi does without a word.
  if (fan.isOpen()) detach(fan.close());
  if (const auto access = HidAccess::instance()) access->shutdown();
}

}  // namespace aerolux
