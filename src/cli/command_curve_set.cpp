#include "cli_error.h"
#include "cli_host.h"
#include "command.h"
#include "curve_file.h"
#include "curve_upload.h"
#include "fan_choice.h"
#include "fan_limits.h"
#include "output.h"
#include "unhandled_error.h"

namespace aerolux::cli {
namespace {

const QString kFile = QStringLiteral("file");
const QString kCycle = QStringLiteral("cycle");
const QString kGroup = QStringLiteral("group");

const QString kCurvePointsText = toRangeText(FanLimits::kPointMin, FanLimits::kPointMax);

void configureCurveSet(QCommandLineParser& parser) {
  parser.addPositionalArgument(
      QStringLiteral("POINTS"),
      QStringLiteral("Ten curve points, each %1 (%).").arg(kCurvePointsText),
      QStringLiteral("[P1 ... P10]"));
  parser.addOption({kCycle,
                    QStringLiteral("Seconds per pass through the curve, %1 (default %2).")
                        .arg(toRangeText(FanLimits::kCycleSeconds))
                        .arg(FanLimits::kDefaultCycleSeconds),
                    QStringLiteral("s")});
  parser.addOption({kGroup,
                    QStringLiteral("Interpolation steps per point, %1 (default %2).")
                        .arg(toRangeText(FanLimits::kPointsPerGroup))
                        .arg(FanLimits::kDefaultPointsPerGroup),
                    QStringLiteral("n")});
  parser.addOption({kFile, QStringLiteral("Read points, cycle and steps from a curve file."),
                    QStringLiteral("path")});
  addSafeOption(parser);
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
  if (call.arguments.size() != CurveFile::kPointCount) {
    throw usageError(QStringLiteral("curve set takes ten points (or --file); %1 given")
                         .arg(call.arguments.size()));
  }
  CurveFile curve;
  for (qsizetype i = 0; i < call.arguments.size(); ++i) {
    bool ok = false;
    const double point = call.arguments[i].toDouble(&ok);
    if (!ok) {
      throw usageError(
          QStringLiteral("point %1: \"%2\" is not a number").arg(i + 1).arg(call.arguments[i]));
    }
    curve.points.append(point);
  }
  if (parser.isSet(kCycle)) {
    curve.cycleSeconds = wholeArgument(parser.value(kCycle), CurveFile::kCycleMin,
                                       CurveFile::kCycleMax, QStringLiteral("--cycle"));
  }
  if (parser.isSet(kGroup)) {
    curve.pointsPerGroup = wholeArgument(parser.value(kGroup), CurveFile::kGroupMin,
                                         CurveFile::kGroupMax, QStringLiteral("--group"));
  }
  checkCurve(curve);
  return curve;
}

QCoro::Task<int> runCurveSet(const Invocation& call) {
  const CurveFile curve = curveFromArguments(call);
  const ChosenFan fan = co_await chooseFan(call);
  co_await openFan(fan);
  CliHost host(safeOption(call.parser), call.verbose);
  host.setCurve(curve.points, curve.cycleSeconds, curve.pointsPerGroup);
  int failures = 0;
  // Each failed step is told at once; the upload goes on to WIND_SAVE as the window's does.
  co_await sendCurve(&host, fan.device, [&failures](std::exception_ptr error) {
    ++failures;
    output::error(QStringLiteral("curve upload: %1").arg(describeError(error)));
  });
  host.finishLog();
  co_await closeFan(fan);
  if (failures > 0) {
    throw deviceFailure(QStringLiteral("the curve upload to the %1 failed (%2 of %3 commands)")
                            .arg(fan.describe())
                            .arg(failures)
                            .arg(10 * curve.pointsPerGroup + 3));
  }
  co_return kExitOk;
}

const char* curveSetDescription() {
  static const QByteArray text =
      QStringLiteral(
          "Uploads a natural-wind curve as the Curve page's Set Curve does: ten points (%1 %,\n"
          "any number in range), played once every --cycle seconds with --group interpolation "
          "steps\nper point; or all of it from a curve file (--file, see docs/curve-file.md). "
          "Values out of\nrange are refused before anything is sent.")
          .arg(kCurvePointsText)
          .toUtf8();
  return text.constData();
}

}  // namespace

extern const Command kCurveSetCommand{
    "curve set",           "[P1 ... P10]",    "upload a natural-wind curve",
    curveSetDescription(), configureCurveSet, runCurveSet};

}  // namespace aerolux::cli
