#include "cli_error.h"
#include "cli_host.h"
#include "command.h"
#include "console_route.h"
#include "curve_file.h"
#include "curve_upload.h"
#include "fan_choice.h"
#include "output.h"
#include "send_command.h"
#include "unhandled_error.h"

namespace aerolux::cli {
namespace {

const QString kFile = QStringLiteral("file");
const QString kCycle = QStringLiteral("cycle");
const QString kGroup = QStringLiteral("group");

QList<QCommandLineOption> curveSetOptions() {
  return {{kCycle,
           QStringLiteral("curve set: seconds per pass through the curve, %1 s (default %2).")
               .arg(toRangeText(FanLimits::kCycleSeconds))
               .arg(FanLimits::kDefaultCycleSeconds),
           QStringLiteral("s")},
          {kGroup,
           QStringLiteral("curve set: interpolation steps per point, %1 (default %2).")
               .arg(toRangeText(FanLimits::kPointsPerGroup))
               .arg(FanLimits::kDefaultPointsPerGroup),
           QStringLiteral("n")},
          {kFile, QStringLiteral("curve set: read points, cycle and steps from a curve file."),
           QStringLiteral("path")}};
}

void configureCurveSet(QCommandLineParser& parser) {
  parser.addPositionalArgument(QStringLiteral("POINTS"),
                               QStringLiteral("Ten curve points, each %1 (%).")
                                   .arg(toRangeText(FanLimits::kPointMin, FanLimits::kPointMax)),
                               QStringLiteral("[P1 ... P10]"));
}

// Everything is checked before the fan is even looked for: a refused value sends nothing.
CurveFile curveFromArguments(const Invocation& call) {
  const QCommandLineParser& parser = call.parser;
  if (parser.isSet(kFile)) {
    if (!call.arguments.isEmpty() || parser.isSet(kCycle) || parser.isSet(kGroup)) {
      throw usageError(
          QStringLiteral("--file gives the whole curve; give no points, --cycle or "
                         "--group with it"));
    }
    return readCurveFile(parser.value(kFile));
  }
  // The texts of this command say "ten" and "P10".
  static_assert(FanLimits::kCurvePoints == 10);
  if (call.arguments.size() != FanLimits::kCurvePoints) {
    throw usageError(QStringLiteral("curve set takes ten points (or --file); %1 given")
                         .arg(call.arguments.size()));
  }
  // Counted from 1 as typed (a file's field, "points[3]", counts from 0 as JSON does).
  CurveFile curve;
  for (qsizetype i = 0; i < call.arguments.size(); ++i) {
    const QString& text = call.arguments[i];
    bool ok = false;
    // Nothing around the number, as for the whole numbers of the other commands.
    const double point = text.trimmed() == text ? text.toDouble(&ok) : 0.0;
    if (!ok) {
      throw usageError(QStringLiteral("point %1: \"%2\" is not a number").arg(i + 1).arg(text));
    }
    // Written so that NaN fails too.
    if (!(point >= FanLimits::kPointMin && point <= FanLimits::kPointMax)) {
      throw usageError(QStringLiteral("point %1: %2 is not a number from %3")
                           .arg(i + 1)
                           .arg(text, toRangeText(FanLimits::kPointMin, FanLimits::kPointMax)));
    }
    curve.points.append(point);
  }
  if (parser.isSet(kCycle)) {
    curve.cycleSeconds = wholeArgument(parser.value(kCycle), FanLimits::kCycleSeconds,
                                       QStringLiteral("--cycle"), QStringLiteral(" s"));
  }
  if (parser.isSet(kGroup)) {
    curve.pointsPerGroup =
        wholeArgument(parser.value(kGroup), FanLimits::kPointsPerGroup, QStringLiteral("--group"));
  }
  checkCurve(curve);
  return curve;
}

// How an upload went, wherever it was carried out: told the same way for both.
// `signal`: the signal that stopped it here.
void tellUpload(const UploadOutcome& outcome, const QString& fan, int signal) {
  // A signal ended the upload after a command (CliHost::holds): what reached the fan is all it got.
  if (signal) {
    QString message = QStringLiteral(
                          "stopped by %1: %2 of %3 commands of the curve upload sent "
                          "to the %4")
                          .arg(signalName(signal))
                          .arg(outcome.written)
                          .arg(outcome.commands)
                          .arg(fan);
    // WIND_SAVE is the last command: the fan takes the new curve only with it.
    if (outcome.anotherDeviceChosen) {
      message += QStringLiteral("; without WIND_SAVE the fan keeps the curve it had");
    }
    throw StoppedError(signal, outcome.written, outcome.commands, message);
  }
  if (!outcome.succeeded())
    throw deviceFailure(uploadOutcomeText(outcome, QStringLiteral("the ") + fan));
}

QCoro::Task<int> uploadToFan(const Invocation& call, CurveFile curve) {
  const ChosenFan fan = co_await chooseFan(call);
  co_await openFan(fan);
  CliHost host(safeOption(call.parser), call.verbose);
  host.setCurve(curve.points, curve.cycleSeconds, curve.pointsPerGroup);
  bool told = false;
  // The upload goes on to WIND_SAVE as the window's does. A fan that has gone fails every step
  // after it: the first failure says why, the outcome how many; --verbose tells each one.
  const UploadOutcome outcome =
      co_await sendCurve(&host, fan.device, [&told, &call](std::exception_ptr error) {
        if (!told || call.verbose) {
          output::error(QStringLiteral("curve upload: %1").arg(describeError(error)));
        }
        told = true;
      });
  host.finishLog();
  co_await closeFan(fan);
  tellUpload(outcome, fan.describe(), stopSignal());
  co_return kExitOk;
}

// The console uploads the curve through its Curve page, which then shows it. A client that is
// stopped while it waits leaves the upload to end as it would in the window.
QCoro::Task<int> uploadThroughConsole(const Invocation& call, CurveFile curve,
                                      ConsoleRoute& route) {
  const link::Request request =
      link::curveSetRequest({fanTarget(call), safeOption(call.parser), curve.points,
                             curve.cycleSeconds, curve.pointsPerGroup});
  const link::Reply reply = co_await consoleAnswer(route, request, kConsoleWorkWithin);
  const link::SendOutcome sent = link::sendOutcomeOf(reply);
  if (call.verbose) {
    for (const QString& line : sent.log) output::note(line);
  }
  if (!sent.firstFailure.isEmpty()) {
    output::error(QStringLiteral("curve upload: %1").arg(sent.firstFailure));
  }
  tellUpload(UploadOutcome{sent.commands, sent.written, sent.firstFailure, sent.stopped},
             describeFan(sent.fan), 0);
  co_return kExitOk;
}

QCoro::Task<int> upload(const Invocation& call, CurveFile curve) {
  const ThroughConsole console = [&call, curve](ConsoleRoute& route) {
    return uploadThroughConsole(call, curve, route);
  };
  const OnTheFan fan = [&call, curve] { return uploadToFan(call, curve); };
  co_return co_await throughConsoleOr(call, console, fan);
}

QCoro::Task<int> runCurveSet(const Invocation& call) {
  const CurveFile curve = curveFromArguments(call);
  const QList<ResultField> fields{
      {QString::fromLatin1("points"), curvePointsJson(curve.points, ",")},
      {QString::fromLatin1("cycle"), QByteArray::number(curve.cycleSeconds)},
      {QString::fromLatin1("group"), QByteArray::number(curve.pointsPerGroup)}};
  co_return co_await reportResult(call, fields, upload(call, curve));
}

}  // namespace

const Command& curveSetCommand() {
  static const Command command{
      .name = "curve set",
      .arguments = "[P1 ... P10]",
      .summary = QStringLiteral("upload a natural-wind curve"),
      .description =
          QStringLiteral(
              "Uploads a natural-wind curve as the Curve page's Set Curve does: ten points (%1 "
              "%,\nany number in range), played once every --cycle seconds with --group "
              "interpolation steps\nper point; or all of it from a curve file (--file, see "
              "docs/curve-file.md). Values out of\nrange are refused before anything is sent.")
              .arg(toRangeText(FanLimits::kPointMin, FanLimits::kPointMax)),
      .run = runCurveSet,
      .sends = true,
      .viaConsole = true,
      .options = curveSetOptions(),
      .configure = configureCurveSet};
  return command;
}

}  // namespace aerolux::cli
