/*
 * Turns unhandled errors into console lines, with runs of the same line folded, and passes each
 * message on to the window through the event loop.
 */
#include "error_reporting.h"

#include <QCoreApplication>
#include <QPointer>
#include <cstdio>
#include <memory>

#include "unhandled_error.h"

namespace aerolux {

RepeatedLineFolder::RepeatedLineFolder(Write write, std::chrono::milliseconds window)
    : write_(std::move(write)) {
  timer_.setSingleShot(true);
  timer_.setInterval(window);
  QObject::connect(&timer_, &QTimer::timeout, [this] { tellRepeats(); });
}

RepeatedLineFolder::~RepeatedLineFolder() { tellRepeats(); }

void RepeatedLineFolder::add(const QString& line) {
  if (last_ == line) {
    // Only the first repeat starts the timer. Restarting it at each one would put the count off
    // for as long as repeats come faster than the window.
    if (repeats_++ == 0) timer_.start();
    return;
  }
  // The count belongs to the previous line, so it goes out before the new one: A, A, A, B prints
  // A, "(repeated 2 times)", B.
  tellRepeats();
  last_ = line;
  write_(line);
}

void RepeatedLineFolder::tellRepeats() {
  timer_.stop();
  if (repeats_ == 0) return;
  write_(repeats_ == 1 ? QStringLiteral("(repeated 1 time)")
                       : QStringLiteral("(repeated %1 times)").arg(repeats_));
  // last_ is kept, so the same line coming again after the count is counted anew, not printed.
  repeats_ = 0;
}

void installErrorReporting(std::function<void(const QString&)> showInWindow) {
  // Shared because a std::function must be copyable and the folder is not; the handler's copies
  // all count in the same one.
  auto console = std::make_shared<RepeatedLineFolder>([](const QString& line) {
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
  });
  setUnhandledErrorHandler([console, showInWindow](const QString& message) {
    console->add(QStringLiteral("Unhandled error: ") + message);
    if (!showInWindow) return;
    if (auto* app = QCoreApplication::instance()) {
      QMetaObject::invokeMethod(
          app, [showInWindow, message] { showInWindow(message); }, Qt::QueuedConnection);
    }
  });
}

QString registrationFailureLine(const QString& error) {
  // Trimmed first, so that a trailing line break does not hide the closing mark: "open failed\n"
  // becomes "open failed."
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
