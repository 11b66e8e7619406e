// The console socket's line format on any bytes, as the server and the client read them: cut into
// lines that never exceed the limit, and each line read as a request and as a reply. A line that
// is accepted means the same when written again and read back; one that is refused is refused
// with one line that says why. Every verb's arguments, and the results of its reply, are read the
// same way: what is accepted writes back to what reads the same.

#include <QByteArray>
#include <QString>

#include "fuzz_check.h"
#include "line_buffer.h"
#include "link_message.h"
#include "link_verbs.h"

namespace {

using namespace aerolux::link;

void checkRefusal(const MessageError& e) {
  FUZZ_CHECK(!e.message().isEmpty());
  FUZZ_CHECK(!e.message().contains(u'\n'));
}

void readRequest(const QByteArray& line) {
  Request request;
  try {
    request = parseRequest(line);
  } catch (const MessageError& e) {
    checkRefusal(e);
    return;
  }
  const QByteArray written = requestLine(request);
  FUZZ_CHECK(written.endsWith('\n') && written.count('\n') == 1);
  FUZZ_CHECK(parseRequest(written.chopped(1)) == request);
  const auto again = [](const Request& built) {
    return parseRequest(requestLine(built).chopped(1));
  };
  const QString& verb = request.verb;
  try {
    if (verb == QLatin1String(kStartVerb)) {
      const StartArgs args = startArgsOf(request);
      FUZZ_CHECK(startArgsOf(again(startRequest(args))) == args);
    } else if (verb == QLatin1String(kGearVerb)) {
      const GearArgs args = gearArgsOf(request);
      FUZZ_CHECK(gearArgsOf(again(gearRequest(args))) == args);
    } else if (verb == QLatin1String(kPwmVerb)) {
      const PwmArgs args = pwmArgsOf(request);
      FUZZ_CHECK(pwmArgsOf(again(pwmRequest(args))) == args);
    } else if (verb == QLatin1String(kCurveSetVerb)) {
      const CurveSetArgs args = curveSetArgsOf(request);
      FUZZ_CHECK(args.points.size() == aerolux::FanLimits::kCurvePoints);
      FUZZ_CHECK(curveSetArgsOf(again(curveSetRequest(args))) == args);
    } else if (verb == QLatin1String(kCurveResetVerb) || verb == QLatin1String(kResetGearsVerb)) {
      const SendArgs args = sendArgsOf(request);
      FUZZ_CHECK(sendArgsOf(again(curveResetRequest(args))) == args);
    } else if (verb == QLatin1String(kProfileApplyVerb)) {
      const ProfileApplyArgs args = profileApplyArgsOf(request);
      FUZZ_CHECK(profileApplyArgsOf(again(profileApplyRequest(args))) == args);
    } else if (verb == QLatin1String(kProfileSaveVerb)) {
      const QJsonObject profile = profileSaveArgsOf(request);
      FUZZ_CHECK(profileSaveArgsOf(again(profileSaveRequest(profile))) == profile);
    } else if (verb == QLatin1String(kProfileDeleteVerb)) {
      const QString name = profileDeleteArgsOf(request);
      FUZZ_CHECK(profileDeleteArgsOf(again(profileDeleteRequest(name))) == name);
    } else if (verb == QLatin1String(kStatusVerb) || verb == QLatin1String(kWatchVerb)) {
      const FanTarget target = targetOf(request);
      FUZZ_CHECK(targetOf(again(statusRequest(target))) == target);
    } else {
      checkNoArgs(request);
    }
  } catch (const MessageError& e) {
    checkRefusal(e);
  }
}

// Each reader of a result on the same reply: a refusal is one line, an accepted result is what
// its builder writes back.
template <typename Read, typename Write>
void readResult(const Reply& reply, Read read, Write write) {
  try {
    const auto value = read(reply);
    FUZZ_CHECK(read(parseReply(replyLine(Reply{true, {}, write(value)}).chopped(1))) == value);
  } catch (const MessageError& e) {
    checkRefusal(e);
  }
}

void readResults(const Reply& reply) {
  readResult(reply, holdingOf, holdingResult);
  readResult(reply, sendOutcomeOf, sendResult);
  readResult(reply, applyResultOf, applyResult);
  readResult(reply, profileFileResultOf, profileFileResult);
  readResult(
      reply, [](const Reply& r) { return frameOf(r).bytes; },
      [](const std::array<uint8_t, aerolux::kReportFrameSize>& bytes) {
        return sampleReply(aerolux::TelemetryFrame::parse(bytes, QDateTime::fromMSecsSinceEpoch(0)))
            .result;
      });
  const Refusal refusal = refusalOf(reply);
  FUZZ_CHECK(refusal == Refusal::None || !reply.ok);
}

void readReply(const QByteArray& line) {
  Reply reply;
  try {
    reply = parseReply(line);
  } catch (const MessageError& e) {
    checkRefusal(e);
    return;
  }
  FUZZ_CHECK(reply.ok == reply.error.isEmpty());
  const QByteArray written = replyLine(reply);
  FUZZ_CHECK(written.endsWith('\n') && written.count('\n') == 1);
  FUZZ_CHECK(parseReply(written.chopped(1)) == reply);
  readResults(reply);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  readRequest(bytes);
  readReply(bytes);

  // The same bytes as they come over a connection, in two parts cut where the first byte says,
  // against a small limit so that overflows are reached.
  constexpr qsizetype kLimit = 48;
  LineBuffer lines(kLimit);
  const qsizetype cut = bytes.isEmpty() ? 0 : qsizetype(uint8_t(bytes[0])) % (bytes.size() + 1);
  qsizetype taken = 0;
  for (const QByteArray& part : {bytes.left(cut), bytes.mid(cut)}) {
    lines.append(part);
    while (const auto line = lines.takeLine()) {
      FUZZ_CHECK(line->size() <= kLimit);
      FUZZ_CHECK(!line->contains('\n'));
      taken += line->size() + 1;
      readRequest(*line);
    }
  }
  FUZZ_CHECK(taken <= bytes.size());
  FUZZ_CHECK(!lines.overflowed() || bytes.size() > kLimit);
  return 0;
}
