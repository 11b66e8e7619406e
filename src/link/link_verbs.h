#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "fan_limits.h"
#include "link_message.h"
#include "telemetry_frame.h"

namespace aerolux::link {

// The verbs aeroluxctl asks the running console (docs/console-socket.md). Each has a request
// builder and a reader of its arguments (which throws MessageError, naming the field, for
// arguments that are not the verb's), and the verbs that answer something a builder and a reader
// of their reply's result. A request that parses is one the fan accepts: ranges are checked here.
inline constexpr char kHoldingVerb[] = "holding";
inline constexpr char kStatusVerb[] = "status";
inline constexpr char kWatchVerb[] = "watch";
inline constexpr char kGearVerb[] = "gear";
inline constexpr char kPwmVerb[] = "pwm";
inline constexpr char kCurveSetVerb[] = "curve-set";
inline constexpr char kCurveResetVerb[] = "curve-reset";
inline constexpr char kResetGearsVerb[] = "reset-gears";
inline constexpr char kProfileApplyVerb[] = "profile-apply";
inline constexpr char kProfileSaveVerb[] = "profile-save";
inline constexpr char kProfileDeleteVerb[] = "profile-delete";
// Its result is the rules' own (built and read where the rules are); it takes no arguments.
inline constexpr char kRuleStatusVerb[] = "rule-status";

// Why a request was not carried out, for the asking program to act on; the error says it to a
// person.
enum class Refusal {
  None,         // a failure without a kind of its own: the device or the console failed
  Arguments,    // the arguments were refused (a value out of range, a broken profile file)
  NotHeld,      // the console does not hold the fan the request names, or holds none
  UnknownVerb,  // the console does not know the verb (it predates it)
};
Reply refusalReply(Refusal refusal, const QString& error);
// Refusal::None for a reply that succeeded or carries no kind.
Refusal refusalOf(const Reply& reply);
Reply unknownVerbReply(const QString& verb);

// The fan the console holds, as aeroluxctl names a fan in its messages.
struct HeldFan {
  QString serial;  // empty when the console has not read it yet
  QString path;
  QString product;

  friend bool operator==(const HeldFan&, const HeldFan&) = default;
};

// The fan a request is meant for: --serial, --path, both empty for whichever the console holds.
// The console carries out a request only for a fan it holds (Refusal::NotHeld otherwise).
struct FanTarget {
  QString serial{};
  QString path{};

  bool matches(const HeldFan& fan) const;
  friend bool operator==(const FanTarget&, const FanTarget&) = default;
};

// "holding": no arguments; the result names the fan the console holds, none when it holds none.
Request holdingRequest();
QJsonObject holdingResult(const std::optional<HeldFan>& fan);
std::optional<HeldFan> holdingOf(const Reply& reply);

// "status" and "watch" take the target only. "status" answers one frame read after the request
// came, with the fan; "watch" answers the fan, then sends one sample line per frame
// (sampleReply) until the client closes, or a failure line when the console stops holding the fan.
Request statusRequest(const FanTarget& fan);
Request watchRequest(const FanTarget& fan);
FanTarget targetOf(const Request& request);
QJsonObject sampleResult(const HeldFan& fan, const TelemetryFrame& frame);
Reply sampleReply(const TelemetryFrame& frame);
// The frame as the console read it: its bytes and read time, parsed here again.
TelemetryFrame frameOf(const Reply& reply);
HeldFan fanOf(const Reply& reply);

// The verbs that send: each carries its own `safe` (the window's Safely Ctrl, for this request).
struct GearArgs {
  FanTarget fan;
  bool safe = false;
  int gear = FanLimits::kNoGear;  // 0 to 4
  friend bool operator==(const GearArgs&, const GearArgs&) = default;
};
struct PwmArgs {
  FanTarget fan;
  bool safe = false;
  int gear = FanLimits::kGears.min;
  int pwm = FanLimits::kPwm.max;
  friend bool operator==(const PwmArgs&, const PwmArgs&) = default;
};
struct CurveSetArgs {
  FanTarget fan;
  bool safe = false;
  QList<double> points;  // ten, each from 20 to 100
  int cycleSeconds = FanLimits::kDefaultCycleSeconds;
  int pointsPerGroup = FanLimits::kDefaultPointsPerGroup;
  friend bool operator==(const CurveSetArgs&, const CurveSetArgs&) = default;
};
// "curve-reset" and "reset-gears".
struct SendArgs {
  FanTarget fan;
  bool safe = false;
  friend bool operator==(const SendArgs&, const SendArgs&) = default;
};
struct ProfileApplyArgs {
  FanTarget fan;
  bool safe = false;
  QString name;
  friend bool operator==(const ProfileApplyArgs&, const ProfileApplyArgs&) = default;
};

Request gearRequest(const GearArgs& args);
GearArgs gearArgsOf(const Request& request);
Request pwmRequest(const PwmArgs& args);
PwmArgs pwmArgsOf(const Request& request);
Request curveSetRequest(const CurveSetArgs& args);
CurveSetArgs curveSetArgsOf(const Request& request);
Request curveResetRequest(const SendArgs& args);
Request resetGearsRequest(const SendArgs& args);
SendArgs sendArgsOf(const Request& request);
Request profileApplyRequest(const ProfileApplyArgs& args);
ProfileApplyArgs profileApplyArgsOf(const Request& request);

// What a verb that sends did, as aeroluxctl tells it after a direct run: how many of its
// commands reached the fan and why the first that failed did. A reply is `ok` once the console
// carried the request out, whether the fan took every command or not: the outcome says.
struct SendOutcome {
  HeldFan fan;
  int commands = 0;  // one for gear, pwm, curve-reset and reset-gears; the upload's for a curve
  int written = 0;
  QString firstFailure{};
  // The console left the fan (unplugged, another chosen) before the last command.
  bool stopped = false;
  // The send log's lines of this request, final (with their OK), oldest first, as --verbose
  // prints them; a curve upload's expanded curve line comes first.
  QStringList log{};

  bool succeeded() const { return written == commands && firstFailure.isEmpty() && !stopped; }
  friend bool operator==(const SendOutcome&, const SendOutcome&) = default;
};
QJsonObject sendResult(const SendOutcome& outcome);
SendOutcome sendOutcomeOf(const Reply& reply);

// "profile-apply" answers once the apply has ended, with how it ended.
enum class ApplyEnd { Applied, Failed, NotShown, Superseded, Left };
struct ApplyResult {
  HeldFan fan;
  ApplyEnd end = ApplyEnd::Applied;
  QString command{};  // the failed command's text, or the upload's outcome
  QString reason{};
  QString sentence{};  // as the window's message line says it
  QStringList log{};   // as SendOutcome::log
  friend bool operator==(const ApplyResult&, const ApplyResult&) = default;
};
QJsonObject applyResult(const ApplyResult& result);
ApplyResult applyResultOf(const Reply& reply);

// "profile-save" carries the profile as its file holds it (docs/profile-file.md), read by the
// console as a file is; "profile-delete" its name. Both answer the file and the name as stored.
Request profileSaveRequest(const QJsonObject& profile);
QJsonObject profileSaveArgsOf(const Request& request);
Request profileDeleteRequest(const QString& name);
QString profileDeleteArgsOf(const Request& request);
struct ProfileFileResult {
  QString name;
  QString file;
  bool replaced = false;  // "profile-save" only: a profile of that name was there before
  friend bool operator==(const ProfileFileResult&, const ProfileFileResult&) = default;
};
QJsonObject profileFileResult(const ProfileFileResult& result);
ProfileFileResult profileFileResultOf(const Reply& reply);

// Requests without arguments ("holding", "rule-status"): refuses any.
void checkNoArgs(const Request& request);
Request ruleStatusRequest();

}  // namespace aerolux::link
