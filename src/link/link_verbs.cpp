/*
 * Turns the link's typed arguments and results into the JSON objects of requests and replies, and
 * reads them back. Builders put fields under the shared key constants; readers wrap the object in
 * a FieldReader, name the fields they allow, then take each one with its type and range. Readers
 * of a result go through resultOf first, so a failed reply throws before a field is looked at.
 * Nothing is kept between calls. A key or a table name changed here changes both directions at
 * once, but a program already running keeps the old one.
 */
#include "link_verbs.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QLocale>
#include <cmath>

#include "link_fields.h"

namespace aerolux::link {
namespace {

constexpr QLatin1StringView kSerial("serial");
constexpr QLatin1StringView kPath("path");
constexpr QLatin1StringView kProduct("product");
constexpr QLatin1StringView kSafe("safe");
constexpr QLatin1StringView kGear("gear");
constexpr QLatin1StringView kPwm("pwm");
constexpr QLatin1StringView kPoints("points");
constexpr QLatin1StringView kCycle("cycle_seconds");
constexpr QLatin1StringView kGroup("points_per_group");
constexpr QLatin1StringView kName("name");
constexpr QLatin1StringView kProfile("profile");
constexpr QLatin1StringView kFan("fan");
constexpr QLatin1StringView kSample("sample");
constexpr QLatin1StringView kBytes("bytes");
constexpr QLatin1StringView kReadAt("read_at_ms");
constexpr QLatin1StringView kCommands("commands");
constexpr QLatin1StringView kWritten("written");
constexpr QLatin1StringView kFirstFailure("first_failure");
constexpr QLatin1StringView kStopped("stopped");
constexpr QLatin1StringView kLog("log");
constexpr QLatin1StringView kEnd("end");
constexpr QLatin1StringView kCommand("command");
constexpr QLatin1StringView kReason("reason");
constexpr QLatin1StringView kSentence("sentence");
constexpr QLatin1StringView kFile("file");
constexpr QLatin1StringView kReplaced("replaced");
constexpr QLatin1StringView kRefused("refused");

// An upload has two commands of its own and one per sample; far more is no curve of this fan.
constexpr WholeRange kCommandCount{0, 1 << 20};
// A frame's read time: any time JSON carries exactly (milliseconds since 1970, UTC).
constexpr double kMaxExactMs = 9007199254740992.0;

// Refusal::None has no row: nameOf then gives an empty name, and refusalReply writes no kind at
// all.
constexpr std::pair<Refusal, QLatin1StringView> kRefusals[] = {
    {Refusal::Arguments, QLatin1StringView("arguments")},
    {Refusal::NotHeld, QLatin1StringView("not-held")},
    {Refusal::UnknownVerb, QLatin1StringView("unknown-verb")},
};

// Each ApplyEnd needs a row. One without would be sent as an empty name, which applyResultOf
// refuses.
constexpr std::pair<ApplyEnd, QLatin1StringView> kApplyEnds[] = {
    {ApplyEnd::Applied, QLatin1StringView("applied")},
    {ApplyEnd::Failed, QLatin1StringView("failed")},
    {ApplyEnd::NotShown, QLatin1StringView("not-shown")},
    {ApplyEnd::Superseded, QLatin1StringView("superseded")},
    {ApplyEnd::Left, QLatin1StringView("left")},
};

// Keeps a request from being read by another verb's reader. A pwm request given to gearArgsOf
// fails with "not a gear request" rather than with a complaint about its pwm field.
void checkVerb(const Request& request, const char* verb) {
  if (request.verb != QLatin1String(verb)) {
    throw MessageError(QStringLiteral("not a %1 request").arg(QLatin1String(verb)));
  }
}

// What an error calls the fields of a request, so that it names the verb too: "gear argument" for
// a gear request.
QString argsWhat(const Request& request) { return request.verb + QStringLiteral(" argument"); }

// A result read from a reply of the verb: a failure has none to read.
QJsonObject resultOf(const Reply& reply) {
  // The console's words stay one line whatever they hold.
  if (!reply.ok) {
    throw MessageError(
        QStringLiteral("the request failed: %1").arg(quotedText(reply.error, kMaxLineBytes)));
  }
  return reply.result;
}

// An empty part is left out rather than sent as "". A target with both parts empty adds no key,
// and readTarget gives it back as two empty texts.
void putTarget(QJsonObject& object, const FanTarget& fan) {
  if (!fan.serial.isEmpty()) object.insert(kSerial, fan.serial);
  if (!fan.path.isEmpty()) object.insert(kPath, fan.path);
}

FanTarget readTarget(const FieldReader& reader) {
  return {reader.optionalText(kSerial), reader.optionalText(kPath)};
}

// Unlike putTarget, this writes the serial even when it is empty, because readFan reads all three
// fields with text() and not optionalText().
QJsonObject fanJson(const HeldFan& fan) {
  return {{kSerial, fan.serial}, {kPath, fan.path}, {kProduct, fan.product}};
}

HeldFan readFan(const QJsonObject& object) {
  const FieldReader reader(object, QStringLiteral("fan field"));
  reader.only({kSerial, kPath, kProduct});
  return {reader.text(kSerial), reader.text(kPath), reader.text(kProduct)};
}

// For the verbs whose arguments are the target alone; one that sends to the fan uses sendRequest,
// which adds `safe`.
Request targetRequest(const char* verb, const FanTarget& fan) {
  QJsonObject args;
  putTarget(args, fan);
  return {QLatin1String(verb), args};
}

// `args` comes in with the verb's own fields and is taken by value, so the target and `safe` are
// added to this copy. `safe` is written when false too, since the readers ask for it with
// boolean() and have no default for it.
Request sendRequest(const char* verb, const FanTarget& fan, bool safe, QJsonObject args) {
  putTarget(args, fan);
  args.insert(kSafe, safe);
  return {QLatin1String(verb), args};
}

QJsonArray textList(const QStringList& texts) { return QJsonArray::fromStringList(texts); }

// Reads a list of texts, keeping its order; one entry of another type refuses the whole field. An
// empty list is fine and gives no texts.
QStringList readTexts(const FieldReader& reader, QLatin1StringView field) {
  QStringList texts;
  for (const QJsonValue& value : reader.list(field)) {
    // toString() turns a value that is not a string into "", so without this check a 5 in the list
    // would pass as an empty line.
    if (!value.isString())
      reader.refuse(field, valueText(value) + QStringLiteral(" is not a text"));
    texts << value.toString();
  }
  return texts;
}

// The name of a value in one of the tables above, or an empty view when it has no row; callers
// must be ready for the empty one.
template <typename Enum, size_t N>
QLatin1StringView nameOf(const std::pair<Enum, QLatin1StringView> (&names)[N], Enum value) {
  for (const auto& [known, name] : names) {
    if (known == value) return name;
  }
  return {};
}

// The reverse of nameOf. The comparison is exact, case included: "not-held" is found, "Not-Held"
// is not.
template <typename Enum, size_t N>
std::optional<Enum> valueOf(const std::pair<Enum, QLatin1StringView> (&names)[N],
                            const QString& name) {
  for (const auto& [known, text] : names) {
    if (text == name) return known;
  }
  return std::nullopt;
}

}  // namespace

// A failure whose result carries the kind beside the error text. NotHeld adds "refused":
// "not-held"; None leaves the result without that field, which refusalOf reads as None again.
Reply refusalReply(Refusal refusal, const QString& error) {
  Reply reply = Reply::failure(error);
  if (const QLatin1StringView name = nameOf(kRefusals, refusal); !name.isEmpty()) {
    reply.result.insert(kRefused, name);
  }
  return reply;
}

// Looks for the kind first and at the wording only when no known kind is there. It never throws,
// so it can be asked of a reply in either state.
Refusal refusalOf(const Reply& reply) {
  if (reply.ok) return Refusal::None;
  // A missing field, or one that is not a text, becomes "" here and matches no row, the same as a
  // kind this program does not know.
  if (const auto known = valueOf(kRefusals, reply.result.value(kRefused).toString())) return *known;
  // A console from before the kinds were told answered an unknown verb with its text alone.
  if (reply.error.startsWith(QLatin1String("unknown verb '"))) return Refusal::UnknownVerb;
  return Refusal::None;
}

// Carries both the kind and the opening words that refusalOf falls back on, so either one is
// enough to recognise it.
Reply unknownVerbReply(const QString& verb) {
  return refusalReply(Refusal::UnknownVerb, QStringLiteral("unknown verb '%1'").arg(verb));
}

// Both parts must agree, and an empty part agrees with any fan. A target with serial "ab12" and no
// path matches a fan "AB12" at whatever path; with a path too, that must be equal to the letter.
bool FanTarget::matches(const HeldFan& fan) const {
  // A serial the console has not read yet cannot be matched: the request goes elsewhere.
  // Serials are upper case on the fan; people type them as they like, and aeroluxctl takes them
  // in any case when it opens the fan itself.
  if (!serial.isEmpty() && serial.compare(fan.serial, Qt::CaseInsensitive) != 0) return false;
  if (!path.isEmpty() && path != fan.path) return false;
  return true;
}

Request holdingRequest() { return {QLatin1String(kHoldingVerb), {}}; }

// No fan is still a successful answer: an empty object, which holdingOf tells from a held fan by
// the missing field alone.
QJsonObject holdingResult(const std::optional<HeldFan>& fan) {
  if (!fan) return {};
  return {{kFan, fanJson(*fan)}};
}

std::optional<HeldFan> holdingOf(const Reply& reply) {
  const QJsonObject result = resultOf(reply);
  const FieldReader reader(result, QStringLiteral("holding field"));
  reader.only({kFan});
  if (!reader.has(kFan)) return std::nullopt;
  return readFan(reader.object(kFan));
}

Request statusRequest(const FanTarget& fan) { return targetRequest(kStatusVerb, fan); }
Request watchRequest(const FanTarget& fan) { return targetRequest(kWatchVerb, fan); }

// There is no verb check, because status and watch share this reader. Any field besides the
// target's two is refused, `safe` included.
FanTarget targetOf(const Request& request) {
  const FieldReader reader(request.args, argsWhat(request));
  reader.only({kSerial, kPath});
  return readTarget(reader);
}

namespace {

// JSON has no binary type, so the bytes travel as base64 text and the time as a number of
// milliseconds. The parsed values are not sent: readFrame parses the bytes again.
QJsonObject frameJson(const TelemetryFrame& frame) {
  const QByteArray bytes(reinterpret_cast<const char*>(frame.bytes.data()),
                         qsizetype(frame.bytes.size()));
  return {{kBytes, QString::fromLatin1(bytes.toBase64())},
          {kReadAt, double(frame.readAt.toMSecsSinceEpoch())}};
}

// Checks the size and the spelling of the bytes and then the time, before anything is parsed, so
// TelemetryFrame::parse gets a full frame.
TelemetryFrame readFrame(const QJsonObject& object) {
  const FieldReader reader(object, QStringLiteral("sample field"));
  reader.only({kBytes, kReadAt});
  const QString text = reader.text(kBytes);
  // Without the abort option, characters outside the alphabet would be skipped. Encoding the
  // result again and comparing it with the text then leaves one valid spelling per frame: an
  // ending "QR==" stands for the same last byte as "QQ==", but encodes back as "QQ==" and is
  // refused.
  const auto decoded =
      QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  // Latin-1 keeps one byte per character only for characters below 256.
  if (!decoded || decoded.decoded.size() != qsizetype(kReportFrameSize) ||
      QString::fromLatin1(decoded.decoded.toBase64()) != text) {
    reader.refuse(kBytes, QStringLiteral("%1 is not the base64 of %2 bytes")
                              .arg(quotedText(text))
                              .arg(kReportFrameSize));
  }
  const double ms = reader.number(kReadAt);
  // The first test refuses fractions, and NaN too, as NaN differs from itself. The second keeps
  // the cast to qint64 below in range and exact, and stops infinities. 1700000000000 passes, 1.5
  // does not; negative times, before 1970, do.
  if (std::trunc(ms) != ms || std::fabs(ms) > kMaxExactMs) {
    // The shortest exact form, because the default six digits would show 1700000000000.5 as
    // 1.7e+12 and hide the fraction that was refused.
    reader.refuse(kReadAt, QString::number(ms, 'g', QLocale::FloatingPointShortest) +
                               QStringLiteral(" is not a time in milliseconds"));
  }
  std::array<uint8_t, kReportFrameSize> bytes{};
  // The size was compared with kReportFrameSize above, so this copy fills the array exactly and
  // cannot run past it.
  std::copy(decoded.decoded.begin(), decoded.decoded.end(), bytes.begin());
  return TelemetryFrame::parse(bytes, QDateTime::fromMSecsSinceEpoch(qint64(ms)));
}

}  // namespace

// The result of a status reply. Both frameOf and fanOf can read it, each taking its own half.
QJsonObject sampleResult(const HeldFan& fan, const TelemetryFrame& frame) {
  return {{kFan, fanJson(fan)}, {kSample, frameJson(frame)}};
}

// One line of a watch. It leaves the fan out, so frameOf can read it and fanOf cannot.
Reply sampleReply(const TelemetryFrame& frame) { return {true, {}, {{kSample, frameJson(frame)}}}; }

TelemetryFrame frameOf(const Reply& reply) {
  const QJsonObject result = resultOf(reply);
  const FieldReader reader(result, QStringLiteral("sample reply field"));
  // The fan is allowed though it is not read here: a status reply has it, a watch line does not,
  // and both come this way.
  reader.only({kFan, kSample});
  return readFrame(reader.object(kSample));
}

HeldFan fanOf(const Reply& reply) {
  const QJsonObject result = resultOf(reply);
  const FieldReader reader(result, QStringLiteral("reply field"));
  // The sample may be there (status) or not (the first reply of a watch); only the fan is
  // required.
  reader.only({kFan, kSample});
  return readFan(reader.object(kFan));
}

Request gearRequest(const GearArgs& args) {
  return sendRequest(kGearVerb, args.fan, args.safe, {{kGear, args.gear}});
}

// The range starts at kNoGear, so a request for no gear is accepted here, while pwmArgsOf takes
// the same field within kGears only.
GearArgs gearArgsOf(const Request& request) {
  checkVerb(request, kGearVerb);
  const FieldReader reader(request.args, argsWhat(request));
  reader.only({kSerial, kPath, kSafe, kGear});
  return {readTarget(reader), reader.boolean(kSafe),
          reader.whole(kGear, {FanLimits::kNoGear, FanLimits::kGears.max})};
}

Request pwmRequest(const PwmArgs& args) {
  return sendRequest(kPwmVerb, args.fan, args.safe, {{kGear, args.gear}, {kPwm, args.pwm}});
}

PwmArgs pwmArgsOf(const Request& request) {
  checkVerb(request, kPwmVerb);
  const FieldReader reader(request.args, argsWhat(request));
  reader.only({kSerial, kPath, kSafe, kGear, kPwm});
  return {readTarget(reader), reader.boolean(kSafe), reader.whole(kGear, FanLimits::kGears),
          reader.whole(kPwm, FanLimits::kPwm)};
}

// Nothing is checked while building: a curve with too few points or one out of range is sent as it
// is and refused by curveSetArgsOf.
Request curveSetRequest(const CurveSetArgs& args) {
  QJsonArray points;
  for (const double point : args.points) points.append(point);
  return sendRequest(
      kCurveSetVerb, args.fan, args.safe,
      {{kPoints, points}, {kCycle, args.cycleSeconds}, {kGroup, args.pointsPerGroup}});
}

// The number of points is checked before their values, so a list of nine is refused for its length
// even when one of the nine is out of range as well.
CurveSetArgs curveSetArgsOf(const Request& request) {
  checkVerb(request, kCurveSetVerb);
  const FieldReader reader(request.args, argsWhat(request));
  reader.only({kSerial, kPath, kSafe, kPoints, kCycle, kGroup});
  // Points, cycle and group are filled in further down. Each is read or refused before the return,
  // so the struct's defaults never stand in for a missing field.
  CurveSetArgs args{readTarget(reader), reader.boolean(kSafe), {}};
  const QJsonArray points = reader.list(kPoints);
  if (points.size() != FanLimits::kCurvePoints) {
    reader.refuse(
        kPoints,
        QStringLiteral("%1 points, not %2").arg(points.size()).arg(FanLimits::kCurvePoints));
  }
  for (const QJsonValue& point : points) {
    const double value = point.toDouble(std::nan(""));
    // Written so that NaN fails too.
    if (!point.isDouble() || !(value >= FanLimits::kPointMin && value <= FanLimits::kPointMax)) {
      reader.refuse(kPoints, QStringLiteral("%1 is not a number from %2")
                                 .arg(valueText(point),
                                      toRangeText(FanLimits::kPointMin, FanLimits::kPointMax)));
    }
    args.points << value;
  }
  args.cycleSeconds = reader.whole(kCycle, FanLimits::kCycleSeconds);
  args.pointsPerGroup = reader.whole(kGroup, FanLimits::kPointsPerGroup);
  return args;
}

Request curveResetRequest(const SendArgs& args) {
  return sendRequest(kCurveResetVerb, args.fan, args.safe, {});
}

Request resetGearsRequest(const SendArgs& args) {
  return sendRequest(kResetGearsVerb, args.fan, args.safe, {});
}

// The two verbs share their arguments, and the result does not say which one was asked: the caller
// has to look at request.verb itself.
SendArgs sendArgsOf(const Request& request) {
  if (request.verb != QLatin1String(kCurveResetVerb) &&
      request.verb != QLatin1String(kResetGearsVerb)) {
    throw MessageError(QStringLiteral("not a %1 or %2 request")
                           .arg(QLatin1String(kCurveResetVerb), QLatin1String(kResetGearsVerb)));
  }
  const FieldReader reader(request.args, argsWhat(request));
  reader.only({kSerial, kPath, kSafe});
  return {readTarget(reader), reader.boolean(kSafe)};
}

Request profileApplyRequest(const ProfileApplyArgs& args) {
  return sendRequest(kProfileApplyVerb, args.fan, args.safe, {{kName, args.name}});
}

// Only the form of the request is checked. Whether a profile of that name exists is not looked up
// here.
ProfileApplyArgs profileApplyArgsOf(const Request& request) {
  checkVerb(request, kProfileApplyVerb);
  const FieldReader reader(request.args, argsWhat(request));
  reader.only({kSerial, kPath, kSafe, kName});
  return {readTarget(reader), reader.boolean(kSafe), reader.text(kName)};
}

// `first_failure` is present only when there is a failure text, so its absence means that no
// command failed; sendOutcomeOf holds the sender to that.
QJsonObject sendResult(const SendOutcome& outcome) {
  QJsonObject result{{kFan, fanJson(outcome.fan)},
                     {kCommands, outcome.commands},
                     {kWritten, outcome.written},
                     {kStopped, outcome.stopped},
                     {kLog, textList(outcome.log)}};
  if (!outcome.firstFailure.isEmpty()) result.insert(kFirstFailure, outcome.firstFailure);
  return result;
}

SendOutcome sendOutcomeOf(const Reply& reply) {
  const QJsonObject result = resultOf(reply);
  const FieldReader reader(result, QStringLiteral("send reply field"));
  reader.only({kFan, kCommands, kWritten, kFirstFailure, kStopped, kLog});
  SendOutcome outcome;
  outcome.fan = readFan(reader.object(kFan));
  outcome.commands = reader.whole(kCommands, kCommandCount);
  // The upper limit is the count read on the line above, so `commands` must be read first. With 12
  // commands, 12 written is accepted and 13 is refused.
  outcome.written = reader.whole(kWritten, {0, outcome.commands});
  outcome.firstFailure = reader.optionalText(kFirstFailure);
  // optionalText gives "" both for a missing field and for an empty one; has() tells them apart.
  // An empty text would otherwise read as no failure at all.
  if (reader.has(kFirstFailure) && outcome.firstFailure.isEmpty()) {
    reader.refuse(kFirstFailure, QStringLiteral("\"\" is not the text of what failed"));
  }
  outcome.stopped = reader.boolean(kStopped);
  outcome.log = readTexts(reader, kLog);
  return outcome;
}

// Command and reason are left out when empty, and applyResultOf reads them as optional. The
// sentence and the log are written whatever they hold.
QJsonObject applyResult(const ApplyResult& result) {
  QJsonObject object{{kFan, fanJson(result.fan)},
                     {kEnd, nameOf(kApplyEnds, result.end)},
                     {kSentence, result.sentence},
                     {kLog, textList(result.log)}};
  if (!result.command.isEmpty()) object.insert(kCommand, result.command);
  if (!result.reason.isEmpty()) object.insert(kReason, result.reason);
  return object;
}

ApplyResult applyResultOf(const Reply& reply) {
  const QJsonObject object = resultOf(reply);
  const FieldReader reader(object, QStringLiteral("apply reply field"));
  reader.only({kFan, kEnd, kCommand, kReason, kSentence, kLog});
  ApplyResult result;
  result.fan = readFan(reader.object(kFan));
  const QString end = reader.text(kEnd);
  const std::optional<ApplyEnd> known = valueOf(kApplyEnds, end);
  // refuse() does not come back, it throws; the `*known` below depends on that, as it would
  // otherwise read an empty optional.
  if (!known) reader.refuse(kEnd, quotedText(end) + QStringLiteral(" is not how an apply ends"));
  result.end = *known;
  result.command = reader.optionalText(kCommand);
  result.reason = reader.optionalText(kReason);
  result.sentence = reader.text(kSentence);
  result.log = readTexts(reader, kLog);
  return result;
}

// The profile stays a nested object under one key, so its own fields, a "name" for instance,
// cannot mix with the arguments of the request.
Request profileSaveRequest(const QJsonObject& profile) {
  return {QLatin1String(kProfileSaveVerb), {{kProfile, profile}}};
}

// Hands the nested object on as it came. Its contents are not checked here, so the caller still
// has to validate them as a profile.
QJsonObject profileSaveArgsOf(const Request& request) {
  checkVerb(request, kProfileSaveVerb);
  const FieldReader reader(request.args, argsWhat(request));
  reader.only({kProfile});
  return reader.object(kProfile);
}

// Like profile-save, this takes no target and no `safe`: it concerns a stored file and not a fan,
// and the reader refuses those fields.
Request profileDeleteRequest(const QString& name) {
  return {QLatin1String(kProfileDeleteVerb), {{kName, name}}};
}

QString profileDeleteArgsOf(const Request& request) {
  checkVerb(request, kProfileDeleteVerb);
  const FieldReader reader(request.args, argsWhat(request));
  reader.only({kName});
  return reader.text(kName);
}

// `replaced` is written for a delete too, since profileFileResultOf asks for it whichever verb was
// answered.
QJsonObject profileFileResult(const ProfileFileResult& result) {
  return {{kName, result.name}, {kFile, result.file}, {kReplaced, result.replaced}};
}

ProfileFileResult profileFileResultOf(const Reply& reply) {
  const QJsonObject result = resultOf(reply);
  const FieldReader reader(result, QStringLiteral("profile reply field"));
  reader.only({kName, kFile, kReplaced});
  return {reader.text(kName), reader.text(kFile), reader.boolean(kReplaced)};
}

// An empty list of allowed fields makes any argument an error that names the verb.
void checkNoArgs(const Request& request) { FieldReader(request.args, argsWhat(request)).only({}); }

Request ruleStatusRequest() { return {QLatin1String(kRuleStatusVerb), {}}; }

}  // namespace aerolux::link
