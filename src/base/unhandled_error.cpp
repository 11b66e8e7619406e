#include "unhandled_error.h"

#include <cstdio>

#include "device_errors.h"

namespace aerolux {
namespace {

UnhandledErrorHandler& handlerSlot() {
  static UnhandledErrorHandler handler;
  return handler;
}

QCoro::Task<> awaitAndReport(QCoro::Task<> task) {
  try {
    co_await std::move(task);
  } catch (const RunEndedError&) {
    // Work that the end of the run stopped: nothing failed, and the window is gone.
  } catch (...) {
    reportUnhandledError(std::current_exception());
  }
}

}  // namespace

void setUnhandledErrorHandler(UnhandledErrorHandler handler) { handlerSlot() = std::move(handler); }

QString describeError(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const DeviceError& e) {
    return e.message();
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("Unknown error");
  }
}

void reportUnhandledError(const QString& message) {
  if (auto& handler = handlerSlot()) {
    handler(message);
  } else {
    std::fprintf(stderr, "Unhandled error: %s\n", message.toLocal8Bit().constData());
    std::fflush(stderr);
  }
}

void reportUnhandledError(std::exception_ptr error) { reportUnhandledError(describeError(error)); }

void detach(QCoro::Task<> task) {
  // The wrapper coroutine catches everything, so dropping its own Task is safe: QCoro keeps a
  // running coroutine frame alive until it finishes.
  awaitAndReport(std::move(task));
}

}  // namespace aerolux
