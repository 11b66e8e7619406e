#pragma once

#include <QString>
#include <functional>

namespace aerolux {

// Installs the program's unhandled-error handler: one console line per error, and the message
// handed to `showInWindow` in a later loop step (so that showing it never runs inside the code
// that failed).
void installErrorReporting(std::function<void(const QString&)> showInWindow);

}  // namespace aerolux
