/*
 * Passes an unhandled error first to the console and then, through the event loop, to the window,
 * and words the console line for a failed HID registration.
 */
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
    // Before the application object exists there is no loop to queue on, so the console line is
    // then the only report.
    if (auto* app = QCoreApplication::instance()) {
      QMetaObject::invokeMethod(
          app, [showInWindow, message] { showInWindow(message); }, Qt::QueuedConnection);
    }
  });
}

QString registrationFailureLine(const QString& error) {
  // For example " no backend " becomes "no backend.", while "Stopped!" keeps its own ending.
  QString sentence = error.trimmed();
  // hidapi's and dlopen's texts end without a full stop; ours may have one already.
  if (!sentence.isEmpty() && !sentence.endsWith(u'.') && !sentence.endsWith(u'!') &&
      !sentence.endsWith(u'?')) {
    sentence += u'.';
  }
  return QStringLiteral("HID registration failed: ") + sentence +
         QStringLiteral(" The application may not work as expected.");
}

}  // namespace aerolux
