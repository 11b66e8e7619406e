#include "curve_upload.h"

#include <QPointer>
#include <cstdio>
#include <optional>
#include <vector>

#include "device_errors.h"
#include "unhandled_error.h"

namespace aerolux {

namespace {

// The running count of an upload's commands.
struct UploadTally {
  UploadOutcome outcome;
  UploadFailureSink onFailure;

  void failed(std::exception_ptr failure) {
    if (outcome.firstFailure.isEmpty()) outcome.firstFailure = describeError(failure);
    if (onFailure) onFailure(failure);
  }
  // One command has ended; false once the host has left the device, which ends the upload. The
  // end of the run ends it too, with the RunEndedError rethrown.
  bool ended(std::exception_ptr failure) {
    if (!failure) {
      ++outcome.written;
      return true;
    }
    try {
      std::rethrow_exception(failure);
    } catch (const DeviceLeftError&) {
      outcome.anotherDeviceChosen = true;
      return false;
    } catch (const RunEndedError&) {
      throw;  // nothing more can be sent, and there is nobody to tell how far it came
    } catch (...) {
    }
    failed(failure);
    return true;
  }
};

// How a send ended: its failure, or null. (A task's own result cannot be an exception_ptr: QCoro
// keeps the result and the failure in one variant.)
struct Settled {
  std::exception_ptr failure;
};

QCoro::Task<Settled> settle(QCoro::Task<> task) {
  try {
    co_await std::move(task);
  } catch (...) {
    co_return Settled{std::current_exception()};
  }
  co_return Settled{};
}

// The header's commands, the samples, WIND_SAVE.
int commandsOf(const CurveHeader& header) { return 2 + header.sampleCount.value() + 1; }

}  // namespace

void CurveHost::curveExpanded(const QString& line) {
  const QByteArray bytes = line.toUtf8();
  std::fprintf(stdout, "%s\n", bytes.constData());
  std::fflush(stdout);
}

QString uploadOutcomeText(const UploadOutcome& outcome, const QString& target) {
  const QString upload = QStringLiteral("the curve upload") +
                         (target.isEmpty() ? QString() : QStringLiteral(" to ") + target);
  if (outcome.anotherDeviceChosen) {
    return QStringLiteral(
               "%1 stopped because another device was chosen (%2 of %3 commands written)")
        .arg(upload)
        .arg(outcome.written)
        .arg(outcome.commands);
  }
  if (outcome.succeeded()) {
    return QStringLiteral("%1 succeeded (%2 commands)").arg(upload).arg(outcome.commands);
  }
  return QStringLiteral("%1 failed (%2 of %3 commands)")
      .arg(upload)
      .arg(outcome.commands - outcome.written)
      .arg(outcome.commands);
}

QString uploadOutcomeSentence(const UploadOutcome& outcome) {
  QString sentence = uploadOutcomeText(outcome);
  sentence[0] = sentence[0].toUpper();
  if (!outcome.firstFailure.isEmpty()) sentence += QStringLiteral(": ") + outcome.firstFailure;
  if (!sentence.endsWith(u'.') && !sentence.endsWith(u'!') && !sentence.endsWith(u'?')) {
    sentence += u'.';
  }
  return sentence;
}

QCoro::Task<UploadOutcome> sendCurve(CurveHost* hostPtr, DeviceHandle device,
                                     UploadFailureSink onFailure) {
  QPointer<CurveHost> host(hostPtr);
  UploadTally tally{{}, std::move(onFailure)};
  auto finish = [&] {
    // busy belongs to the host's current device; an upload to a device it has left leaves it be.
    if (host && host->holds(device)) host->curveUploadFinished();
    return tally.outcome;
  };

  // Read once: the count the fan is told is the count of samples it gets, whatever the settings
  // do while the header is on its way.
  std::optional<CurveHeader> header;
  try {
    header = curveHeader(host->pointsPerGroup(), host->timeCycle());
  } catch (const FanCommandRefused&) {
    tally.failed(std::current_exception());
    co_return finish();
  }
  tally.outcome.commands = commandsOf(*header);

  if (!tally.ended((co_await settle(send(host, device, header->sampleCount))).failure) || !host) {
    co_return finish();
  }
  // The cycle is read when it is sent, as the steps before the samples have always done: an edit
  // of the field while WIND_SUM is on its way still reaches the fan.
  std::optional<FanCommand> cycle;
  try {
    cycle = curveHeader(header->pointsPerGroup, host->timeCycle()).cycle;
  } catch (const FanCommandRefused&) {
    tally.failed(std::current_exception());
    co_return finish();
  }
  if (!tally.ended((co_await settle(send(host, device, *cycle))).failure) || !host) {
    co_return finish();
  }

  std::optional<CurveSamples> samples;
  try {
    samples = curveSamples(*header, host->curveValues());
  } catch (const FanCommandRefused&) {
    // Nothing of the curve was sent, so nothing is saved: the fan keeps the curve it has.
    tally.failed(std::current_exception());
    co_return finish();
  }
  host->curveExpanded(curveConsoleLine(samples->values));

  // One batch, so that the samples reach the fan in index order by construction; each failed
  // sample is told, in index order, once the batch has ended.
  const SendOutcomes outcomes = co_await sendBatch(host, device, std::move(samples->indices));
  // A host that went away left its commands unwritten without a failure: nobody is told.
  if (!host) co_return finish();
  bool goesOn = true;
  for (const std::exception_ptr& failure : outcomes) goesOn = tally.ended(failure) && goesOn;
  if (!goesOn) co_return finish();

  tally.ended((co_await settle(send(host, device, samples->save))).failure);
  co_return finish();
}

}  // namespace aerolux
