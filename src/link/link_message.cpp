/*
 * Writes and parses the JSON lines that the two ends of the console socket exchange. Parsing works
 * from the outside in: objectOf() makes an object of the line, checkVersion() and refuseUnknown()
 * look at it as a whole, then the fields are checked one by one, and the first problem throws
 * MessageError. Writing collects the fields and leaves the version and the line's end to lineOf().
 * startRequest() and startArgsOf() sit on top and turn the arguments of the start verb into a
 * Request and back.
 */
#include "link_message.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <cmath>

#include "link_fields.h"

namespace aerolux::link {
namespace {

// Writers and parsers share these names; renaming one makes peers built with the old name refuse
// the line as having an unknown field.
constexpr QLatin1StringView kVersionField("version");
constexpr QLatin1StringView kVerbField("verb");
constexpr QLatin1StringView kArgsField("args");
constexpr QLatin1StringView kOkField("ok");
constexpr QLatin1StringView kErrorField("error");
constexpr QLatin1StringView kResultField("result");
constexpr QLatin1StringView kCommandLineArg("command_line");
constexpr QLatin1StringView kActivationTokenArg("activation_token");
// Verbs are short lower-case words; anything else is not a verb of any version.
constexpr qsizetype kMaxVerbSize = 64;

QJsonObject objectOf(QByteArrayView line) {
  // Checked before parsing, so an overlong line costs no JSON work; a line of exactly 65536 bytes
  // still passes.
  if (line.size() > kMaxLineBytes) {
    throw MessageError(QStringLiteral("the line is longer than %1 bytes").arg(kMaxLineBytes));
  }
  QJsonParseError parsed{};
  const QByteArray text = line.toByteArray();
  const QJsonDocument document = QJsonDocument::fromJson(text, &parsed);
  if (parsed.error != QJsonParseError::NoError) {
    throw MessageError(
        QStringLiteral("not JSON: %1 at byte %2").arg(parsed.errorString()).arg(parsed.offset));
  }
  if (!document.isObject()) throw MessageError(QStringLiteral("not a JSON object"));
  const QJsonObject object = document.object();
  // Whatever is accepted must mean the same when it is written again: a number JSON cannot
  // carry (an overflow read as infinity) would come back as something else.
  if (QJsonDocument::fromJson(QJsonDocument(object).toJson(QJsonDocument::Compact)).object() !=
      object) {
    throw MessageError(QStringLiteral("holds a value that does not read back the same"));
  }
  return object;
}

// The version decides how everything else is read, so it is checked before anything else.
void checkVersion(const QJsonObject& object) {
  const QJsonValue version = object.value(kVersionField);
  if (version.isUndefined()) throw MessageError(QStringLiteral("no version"));
  const double number = version.toDouble(std::nan(""));
  // 1 and 1.0 are the same JSON number and both pass; 1.5 and the text "1" do not.
  if (!version.isDouble() || !std::isfinite(number) || std::trunc(number) != number) {
    throw MessageError(QStringLiteral("version: %1 is not a whole number").arg(valueText(version)));
  }
  if (number != kVersion) {
    throw MessageError(QStringLiteral("version %1 is not understood here (version %2 is)")
                           .arg(valueText(version))
                           .arg(kVersion));
  }
}

void refuseUnknown(const QJsonObject& object, std::initializer_list<QLatin1StringView> known,
                   const QString& what) {
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (std::find(known.begin(), known.end(), it.key()) == known.end()) {
      throw MessageError(QStringLiteral("unknown %1 %2").arg(what, quotedText(it.key())));
    }
  }
}

// The test for an empty verb must come first, since front() needs a character. Digits and "-" may
// stand anywhere but at the front: "fan-2" is a verb name, "2fan" and "Fan" are not.
bool isVerbName(const QString& verb) {
  if (verb.isEmpty() || verb.size() > kMaxVerbSize) return false;
  for (const QChar c : verb) {
    if (!((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-')) return false;
  }
  return verb.front() >= u'a' && verb.front() <= u'z';
}

QByteArray lineOf(QJsonObject object) {
  object.insert(kVersionField, kVersion);
  // Compact output escapes line breaks inside texts, so the "\n" added here is the only one in the
  // line, and LineBuffer can cut at it.
  return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

}  // namespace

// The base class is built first, so it reads the message before the member takes it over by move.
LinkError::LinkError(QString message)
    : std::runtime_error(message.toStdString()), message_(std::move(message)) {}

Request parseRequest(QByteArrayView line) {
  const QJsonObject object = objectOf(line);
  // Must precede the check for unknown fields: a peer of another version may send fields unknown
  // here, and should hear about the version, not about a field.
  checkVersion(object);
  refuseUnknown(object, {kVersionField, kVerbField, kArgsField}, QStringLiteral("field"));
  const QJsonValue verb = object.value(kVerbField);
  if (verb.isUndefined()) throw MessageError(QStringLiteral("no verb"));
  if (!verb.isString() || !isVerbName(verb.toString())) {
    throw MessageError(QStringLiteral("verb: %1 is not a verb").arg(valueText(verb)));
  }
  const QJsonValue args = object.value(kArgsField);
  if (!args.isUndefined() && !args.isObject()) {
    throw MessageError(QStringLiteral("args: %1 is not an object").arg(valueText(args)));
  }
  // Absent args become an empty object, the same as "args":{}; requestLine() relies on this when
  // it leaves empty args out.
  return {verb.toString(), args.toObject()};
}

Reply parseReply(QByteArrayView line) {
  const QJsonObject object = objectOf(line);
  checkVersion(object);
  refuseUnknown(object, {kVersionField, kOkField, kErrorField, kResultField},
                QStringLiteral("field"));
  const QJsonValue ok = object.value(kOkField);
  if (!ok.isBool())
    throw MessageError(QStringLiteral("ok: %1 is not true or false").arg(valueText(ok)));
  const QJsonValue error = object.value(kErrorField);
  // Any error field contradicts success, even a null or an empty text.
  if (ok.toBool() && !error.isUndefined()) {
    throw MessageError(QStringLiteral("error: a reply that succeeded has none"));
  }
  // A failure needs a text that is not empty, which is why replyLine() fills one in.
  if (!ok.toBool() && (!error.isString() || error.toString().isEmpty())) {
    throw MessageError(
        QStringLiteral("error: %1 is not the text of what failed").arg(valueText(error)));
  }
  // A result is accepted with a failure as well as with a success.
  const QJsonValue result = object.value(kResultField);
  if (!result.isUndefined() && !result.isObject()) {
    throw MessageError(QStringLiteral("result: %1 is not an object").arg(valueText(result)));
  }
  return {ok.toBool(), error.toString(), result.toObject()};
}

QByteArray requestLine(const Request& request) {
  QJsonObject object{{kVerbField, request.verb}};
  if (!request.args.isEmpty()) object.insert(kArgsField, request.args);
  return lineOf(object);
}

// The error of a successful reply is not written, since parseReply() would refuse the line.
QByteArray replyLine(const Reply& reply) {
  QJsonObject object{{kOkField, reply.ok}};
  // A failure always says why, even when the code that failed gave no text.
  if (!reply.ok) {
    object.insert(kErrorField, reply.error.isEmpty() ? QStringLiteral("failed for no stated reason")
                                                     : reply.error);
  }
  if (!reply.result.isEmpty()) object.insert(kResultField, reply.result);
  return lineOf(object);
}

Request startRequest(const StartArgs& args) {
  // The list is written even when it is empty, because startArgsOf() requires it; the token is
  // left out when empty.
  QJsonObject object{{kCommandLineArg, QJsonArray::fromStringList(args.commandLine)}};
  if (!args.activationToken.isEmpty()) object.insert(kActivationTokenArg, args.activationToken);
  return {QLatin1String(kStartVerb), object};
}

StartArgs startArgsOf(const Request& request) {
  const QString verb = QLatin1String(kStartVerb);
  if (request.verb != verb) throw MessageError(QStringLiteral("not a %1 request").arg(verb));
  refuseUnknown(request.args, {kCommandLineArg, kActivationTokenArg},
                verb + QStringLiteral(" argument"));
  const QJsonValue commandLine = request.args.value(kCommandLineArg);
  // An absent command line is refused here as well, since an undefined value is not a list.
  if (!commandLine.isArray()) {
    throw MessageError(QStringLiteral("%1: %2 is not a list of texts")
                           .arg(QString(kCommandLineArg), valueText(commandLine)));
  }
  StartArgs args;
  // One argument that is not a text refuses the whole request: ["a", 3] throws, and no shortened
  // command line is returned.
  for (const QJsonValue& argument : commandLine.toArray()) {
    if (!argument.isString()) {
      throw MessageError(QStringLiteral("%1: %2 is not a text")
                             .arg(QString(kCommandLineArg), valueText(argument)));
    }
    args.commandLine << argument.toString();
  }
  const QJsonValue token = request.args.value(kActivationTokenArg);
  // The token may be absent, which gives an empty text below, but a null is refused.
  if (!token.isUndefined() && !token.isString()) {
    throw MessageError(
        QStringLiteral("%1: %2 is not a text").arg(QString(kActivationTokenArg), valueText(token)));
  }
  args.activationToken = token.toString();
  return args;
}

}  // namespace aerolux::link
