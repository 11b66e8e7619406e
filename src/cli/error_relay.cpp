/*
 * Passes failures that no coroutine awaits to a connected listener, or to standard error when
 * there is none.
 */
#include "error_relay.h"

#include <QMetaMethod>

#include "output.h"
#include "unhandled_error.h"

namespace aerolux::cli {

ErrorRelay& ErrorRelay::instance() {
  static ErrorRelay relay;
  return relay;
}

void ErrorRelay::install() {
  setUnhandledErrorHandler([](const QString& message) { instance().report(message); });
}

void ErrorRelay::report(const QString& message) {
  // Asked anew for each report, so a listener takes over just while it is connected.
  if (isSignalConnected(QMetaMethod::fromSignal(&ErrorRelay::reported))) {
    emit reported(message);
  } else {
    output::error(message);
  }
}

}  // namespace aerolux::cli
