#include <QGuiApplication>
#include <QWidget>

#include "console_handoff.h"

namespace aerolux {

void bringWindowUp(QWidget& window, const QString& activationToken) {
#if !defined(_WIN32)
  // Qt's Wayland platform hands the token in this variable to the compositor with the next
  // activation, as Qt's own tray icon does; without one the compositor may only mark the window.
  // On Windows the start that asked allowed this process to take the foreground.
  if (!activationToken.isEmpty() && QGuiApplication::platformName() == QLatin1String("wayland")) {
    qputenv("XDG_ACTIVATION_TOKEN", activationToken.toUtf8());
  }
#else
  Q_UNUSED(activationToken);
#endif
  window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  window.show();
  window.raise();
  window.activateWindow();
}

}  // namespace aerolux
