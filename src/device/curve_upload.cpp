#include "curve_upload.h"

#include <QPointer>
#include <cstdio>
#include <vector>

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

// Awaits a send and hands its failure on.
QCoro::Task<> settle(QCoro::Task<> task, UploadFailureSink onFailure) {
  try {
    co_await std::move(task);
  } catch (...) {
    onFailure(std::current_exception());
  }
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

  QList<int> packed;
  packed.reserve(qsizetype(samples.size()));
  for (size_t j = 0; j < samples.size(); ++j) packed << packCurveSample(int(j), samples[j]);
  // One batch, so that the samples reach the fan in index order by construction; each failed
  // sample is told, in index order, once the batch has ended.
  const SendOutcomes outcomes =
      co_await sendBatch(host, device, QStringLiteral("WIND_IDX"), std::move(packed));
  for (const std::exception_ptr& failure : outcomes) {
    if (failure) onFailure(failure);
  }
  if (!host) co_return;
  co_await settle(send(host, device, QStringLiteral("WIND_SAVE"), 0), onFailure);
  // busy belongs to the page's current device; an upload to a device it has left leaves it alone.
  if (host && host->holds(device)) host->curveUploadFinished();
}

}  // namespace aerolux
