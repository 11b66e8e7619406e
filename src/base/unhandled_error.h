#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <exception>
#include <functional>

namespace aerolux {

// The one place where failures that nobody awaits end up. The application installs a handler
// that writes a console line and shows a short message in the window; without one installed the
// console line alone is written.
using UnhandledErrorHandler = std::function<void(const QString& message)>;

void setUnhandledErrorHandler(UnhandledErrorHandler handler);
void reportUnhandledError(std::exception_ptr error);
void reportUnhandledError(const QString& message);

// Text of an exception for the console and the in-window message.
QString describeError(std::exception_ptr error);

// Runs a task that nobody waits for and hands its failure, if any, to the handler, except the
// RunEndedError of work that the end of the run stopped. A task must never simply be dropped:
// QCoro would lose its exception without a trace.
void detach(QCoro::Task<> task);

}  // namespace aerolux
