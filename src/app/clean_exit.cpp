#include "clean_exit.h"

#include <QGuiApplication>
#include <QSessionManager>

#include "main_app.h"
#include "signal_bridge.h"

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
  // The page's destruction writes the waiting curve edit and closes the recording.
  window_.reset();
}

}  // namespace aerolux
