#include "curve_upload.h"

#include <QPointer>
#include <cmath>
#include <cstdio>

#include "device_errors.h"
#include "unhandled_error.h"

namespace aerolux {

namespace {

// The failures of one upload in the window. A device the page has left fails every remaining
// command the same way; that is one thing to tell, not one per command.
struct UploadReports {
  bool leftReported = false;

  void report(std::exception_ptr failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const DeviceLeftError&) {
      if (leftReported) return;
      leftReported = true;
    } catch (...) {
    }
    reportUnhandledError(failure);
  }
};

// Awaits a send and hands its failure on; true when it succeeded.
QCoro::Task<bool> settle(QCoro::Task<> task, UploadFailureSink onFailure) {
  try {
    co_await std::move(task);
    co_return true;
  } catch (...) {
    onFailure(std::current_exception());
    co_return false;
  }
}

QCoro::Task<> settleUnawaited(QCoro::Task<> task, UploadFailureSink onFailure) {
  co_await settle(std::move(task), std::move(onFailure));
}

}  // namespace

void CurveHost::curveExpanded(const QString& line) {
  const QByteArray bytes = line.toUtf8();
  std::fprintf(stdout, "%s\n", bytes.constData());
  std::fflush(stdout);
}

QCoro::Task<> sendCurve(CurveHost* host, DeviceHandle device) {
  auto reports = std::make_shared<UploadReports>();
  return sendCurve(host, std::move(device),
                   [reports](std::exception_ptr error) { reports->report(error); });
}

QCoro::Task<> sendCurve(CurveHost* hostPtr, DeviceHandle device, UploadFailureSink onFailure) {
  QPointer<CurveHost> host(hostPtr);
  co_await settle(send(host, device, QStringLiteral("WIND_SUM"), 10 * host->pointsPerGroup()),
                  onFailure);
  if (!host) co_return;
  co_await settle(send(host, device, QStringLiteral("WIND_TIM"), host->timeCycle()), onFailure);
  if (!host) co_return;

  const std::vector<double> samples = expandCurve(host->curveValues(), host->pointsPerGroup());
  host->curveExpanded(curveConsoleLine(samples));

  std::vector<QCoro::Task<>> sends;
  sends.reserve(samples.size());
  for (size_t j = 0; j < samples.size(); ++j) {
    sends.push_back(
        send(host, device, QStringLiteral("WIND_IDX"), packCurveSample(int(j), samples[j])));
  }
  for (size_t j = 0; j < sends.size(); ++j) {
    if (!co_await settle(std::move(sends[j]), onFailure)) {
      // Nobody waits for the rest any more, but their failures must still be seen.
      for (size_t k = j + 1; k < sends.size(); ++k) {
        detach(settleUnawaited(std::move(sends[k]), onFailure));
      }
      break;
    }
  }
  if (!host) co_return;
  co_await settle(send(host, device, QStringLiteral("WIND_SAVE"), 0), onFailure);
  // busy belongs to the page's current device; an upload to a device it has left leaves it alone.
  if (host && host->holds(device)) host->curveUploadFinished();
}

}  // namespace aerolux
