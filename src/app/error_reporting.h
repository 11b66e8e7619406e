#pragma once

#include <QString>
#include <functional>

namespace aerolux {

// Installs the program's unhandled-error handler: one console line per error, and the message
// handed to `showInWindow` in a later loop step (so that showing it never runs inside the code
// that failed).
void installErrorReporting(std::function<void(const QString&)> showInWindow);

// The console line of a failed HID registration at start-up: the error as a sentence of its own,
// then that the application may not work as expected.
QString registrationFailureLine(const QString& error);

}  // namespace aerolux
