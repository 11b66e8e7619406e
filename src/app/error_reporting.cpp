#include "error_reporting.h"

#include <QCoreApplication>
#include <QPointer>
#include <cstdio>

#include "unhandled_error.h"

namespace aerolux {

void installErrorReporting(std::function<void(const QString&)> showInWindow) {
  setUnhandledErrorHandler([showInWindow](const QString& message) {
    std::fprintf(stderr, "Unhandled error: %s\n", message.toLocal8Bit().constData());
    std::fflush(stderr);
    if (!showInWindow) return;
    if (auto* app = QCoreApplication::instance()) {
      QMetaObject::invokeMethod(
          app, [showInWindow, message] { showInWindow(message); }, Qt::QueuedConnection);
    }
  });
}

}  // namespace aerolux
