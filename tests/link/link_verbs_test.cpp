/*
 * Checks that what the link's writers put into a request or reply is what its readers take out,
 * and that a reader refuses whatever does not fit its verb. Round trips go through overTheLine, so
 * that values pass through real JSON text and not just through objects in memory. The refusal
 * tests mostly parse handwritten lines, which can hold values no typed argument could, such as a
 * gear of 1.5. Refusals arrive as a MessageError, whose text is part of what is checked. No socket
 * or event loop is needed, and the tests share constants only, so they can run in any order.
 */
#include "link_verbs.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <functional>

namespace aerolux::link::test {
namespace {

// What the other end reads: the message written as a line and parsed again.
Request overTheLine(const Request& request) {
  // requestLine ends its text with a line end, while parseRequest takes the line without it.
  // chopped(1) removes that one byte, as the socket's reader does by splitting.
  return parseRequest(requestLine(request).chopped(1));
}
Reply overTheLine(const Reply& reply) { return parseReply(replyLine(reply).chopped(1)); }
// Wraps a result in a successful reply with no error text, the form that the readers of results
// expect.
Reply okWith(const QJsonObject& result) { return overTheLine(Reply{true, {}, result}); }

const HeldFan kFan{QStringLiteral("VT2A01"), QStringLiteral("/dev/hidraw3"),
                   QStringLiteral("Ventaro Fan")};
// Names a serial and leaves the path empty. An empty field asks for nothing, so this target fits
// the fan at any path.
const FanTarget kSerial{QStringLiteral("VT2A01")};

TEST(LinkVerbs, EachVerbsArgumentsReadBackAsWritten) {
  const GearArgs gear{kSerial, true, 0};
  EXPECT_EQ(gearArgsOf(overTheLine(gearRequest(gear))), gear);
  // Gear 4 and a PWM of 20 are the ends of their ranges, so this also shows that the limits
  // themselves are accepted.
  const PwmArgs pwm{{{}, QStringLiteral("/dev/hidraw3")}, false, 4, 20};
  EXPECT_EQ(pwmArgsOf(overTheLine(pwmRequest(pwm))), pwm);
  // Points that are not on the window's steps of five are the command line's to give.
  const CurveSetArgs curve{{}, true, {20, 22.5, 100, 40, 55.25, 60, 70, 80, 90, 99.9}, 1, 20};
  EXPECT_EQ(curveSetArgsOf(overTheLine(curveSetRequest(curve))), curve);
  const SendArgs send{kSerial, true};
  // One reader serves both verbs that carry nothing but a target and the safe flag.
  EXPECT_EQ(sendArgsOf(overTheLine(curveResetRequest(send))), send);
  EXPECT_EQ(sendArgsOf(overTheLine(resetGearsRequest(send))), send);
  // The quotation marks in the name have to be escaped in the JSON text and restored from it.
  const ProfileApplyArgs apply{{}, false, QStringLiteral("Nacht \"leise\"")};
  EXPECT_EQ(profileApplyArgsOf(overTheLine(profileApplyRequest(apply))), apply);
  const QJsonObject profile{{QStringLiteral("name"), QStringLiteral("Quiet")},
                            {QStringLiteral("gear"), 2}};
  // The profile is passed on as the object it is: the reader gives back its fields without turning
  // them into a type of their own.
  EXPECT_EQ(profileSaveArgsOf(overTheLine(profileSaveRequest(profile))), profile);
  EXPECT_EQ(profileDeleteArgsOf(overTheLine(profileDeleteRequest(QStringLiteral("Quiet")))),
            QStringLiteral("Quiet"));
  EXPECT_EQ(targetOf(overTheLine(watchRequest(kSerial))), kSerial);
  EXPECT_EQ(targetOf(overTheLine(statusRequest({}))), FanTarget{});
  // There is no value to compare here. checkNoArgs reports an argument by throwing, so returning
  // is the whole result.
  EXPECT_NO_THROW(checkNoArgs(overTheLine(holdingRequest())));
  EXPECT_NO_THROW(checkNoArgs(overTheLine(ruleStatusRequest())));
}

TEST(LinkVerbs, ArgumentsOutsideTheFansRangeOrTheVerbsFieldsAreRefused) {
  using Reader = std::function<void(const Request&)>;
  // The readers return different types. Each lambda drops the result, so that one table can point
  // at all of them.
  const Reader gear = [](const Request& r) { gearArgsOf(r); };
  const Reader pwm = [](const Request& r) { pwmArgsOf(r); };
  const Reader curve = [](const Request& r) { curveSetArgsOf(r); };
  const Reader send = [](const Request& r) { sendArgsOf(r); };
  const Reader target = [](const Request& r) { targetOf(r); };
  const Reader none = [](const Request& r) { checkNoArgs(r); };
  // Ten valid points, so that a case using them can be refused only for the field it gets wrong.
  const QByteArray points = R"("points":[20,30,40,50,60,70,80,90,100,20])";
  // Many cases lie just past a limit, such as gear 5 where 4 is the highest or a point of 19.99
  // where 20 is the lowest. Others have the wrong JSON type, a missing or unknown field, or
  // another verb's name.
  const struct {
    const Reader* read;
    QByteArray line;
    const char* refusal;
  } cases[] = {
      {&gear, R"({"version":1,"verb":"gear","args":{"gear":5,"safe":false}})",
       "gear: 5 is not a whole number from 0 to 4"},
      {&gear, R"({"version":1,"verb":"gear","args":{"gear":1.5,"safe":false}})",
       "gear: 1.5 is not a whole number from 0 to 4"},
      {&gear, R"({"version":1,"verb":"gear","args":{"gear":"2","safe":false}})",
       "gear: \"2\" is not a whole number from 0 to 4"},
      // A request that sends says whether it is sent safely; nothing is assumed for it.
      {&gear, R"({"version":1,"verb":"gear","args":{"gear":2}})", "no gear argument safe"},
      {&gear, R"({"version":1,"verb":"gear","args":{"gear":2,"safe":1}})",
       "safe: 1 is not true or false"},
      {&gear, R"({"version":1,"verb":"gear","args":{"gear":2,"safe":true,"force":true}})",
       "unknown gear argument \"force\""},
      {&gear, R"({"version":1,"verb":"pwm","args":{"gear":2,"safe":true}})", "not a gear request"},
      {&pwm, R"({"version":1,"verb":"pwm","args":{"gear":0,"pwm":50,"safe":true}})",
       "gear: 0 is not a whole number from 1 to 4"},
      {&pwm, R"({"version":1,"verb":"pwm","args":{"gear":1,"pwm":19,"safe":true}})",
       "pwm: 19 is not a whole number from 20 to 100"},
      {&pwm, R"({"version":1,"verb":"pwm","args":{"gear":1,"safe":true}})", "no pwm argument pwm"},
      {&curve,
       R"({"version":1,"verb":"curve-set","args":{"points":[20,30],"cycle_seconds":10,"points_per_group":1,"safe":true}})",
       "points: 2 points, not 10"},
      {&curve,
       R"({"version":1,"verb":"curve-set","args":{"points":[20,30,40,50,60,70,80,90,100,19.99],"cycle_seconds":10,"points_per_group":1,"safe":true}})",
       "points: 19.99 is not a number from 20 to 100"},
      {&curve,
       R"({"version":1,"verb":"curve-set","args":{"points":[20,30,40,50,60,70,80,90,100,null],"cycle_seconds":10,"points_per_group":1,"safe":true}})",
       "points: null is not a number from 20 to 100"},
      {&curve,
       "{\"version\":1,\"verb\":\"curve-set\",\"args\":{" + points +
           R"(,"cycle_seconds":0,"points_per_group":1,"safe":true}})",
       "cycle_seconds: 0 is not a whole number from 1 to 3600"},
      {&curve,
       "{\"version\":1,\"verb\":\"curve-set\",\"args\":{" + points +
           R"(,"cycle_seconds":10,"points_per_group":21,"safe":true}})",
       "points_per_group: 21 is not a whole number from 1 to 20"},
      {&curve, "{\"version\":1,\"verb\":\"curve-set\",\"args\":{" + points + R"(,"safe":true}})",
       "no curve-set argument cycle_seconds"},
      {&send, R"({"version":1,"verb":"curve-reset","args":{}})", "no curve-reset argument safe"},
      {&send, R"({"version":1,"verb":"gear","args":{"safe":true}})",
       "not a curve-reset or reset-gears request"},
      {&target, R"({"version":1,"verb":"status","args":{"serial":7}})", "serial: 7 is not a text"},
      {&target, R"({"version":1,"verb":"watch","args":{"count":3}})",
       "unknown watch argument \"count\""},
      {&none, R"({"version":1,"verb":"holding","args":{"serial":"VT2A01"}})",
       "unknown holding argument \"serial\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line.toStdString());
    try {
      (*c.read)(parseRequest(c.line));
      // Reached only when neither parsing nor reading threw.
      ADD_FAILURE() << "accepted";
    } catch (const MessageError& e) {
      // Compares the whole text, so a line refused for another reason than the one meant fails the
      // case.
      EXPECT_EQ(e.message(), QString::fromUtf8(c.refusal));
    }
  }
}

// Fills the frame from the front and leaves zeros behind the text. The copy does not check the
// length, so the text must not be longer than kReportFrameSize.
std::array<uint8_t, kReportFrameSize> frameBytes(const QByteArray& text) {
  std::array<uint8_t, kReportFrameSize> bytes{};
  std::copy(text.begin(), text.end(), bytes.begin());
  return bytes;
}

TEST(LinkVerbs, ASampleIsTheFramesBytesAndReadTimeSoEveryFormIsTheDirectOne) {
  // A value that is no number, so that the frame's raw text matters, and a byte JSON text could
  // not carry as itself.
  auto bytes = frameBytes("VT2A01,GEAR=2,PWM=5\x01,VBUS=5.01,VBAT=3.9,IBAT=-0.5");
  // The last byte of the 64, behind the zeros that follow the text. 0xFF never occurs in UTF-8, so
  // it survives only if the frame travels as bytes and not as text.
  bytes[63] = 0xFF;
  // The 123 milliseconds at the end would be lost if the time were sent in whole seconds.
  const QDateTime readAt = QDateTime::fromMSecsSinceEpoch(1799999999123);
  const TelemetryFrame frame = TelemetryFrame::parse(bytes, readAt);

  const Reply status = okWith(sampleResult(kFan, frame));
  EXPECT_EQ(fanOf(status), kFan);
  // A status result carries the fan beside the sample and a sample reply is built from the frame
  // alone, yet frameOf reads both.
  for (const TelemetryFrame& read : {frameOf(status), frameOf(overTheLine(sampleReply(frame)))}) {
    EXPECT_EQ(read.bytes, frame.bytes);
    EXPECT_EQ(read.readAt.toMSecsSinceEpoch(), readAt.toMSecsSinceEpoch());
    EXPECT_EQ(read.readAt.offsetFromUtc(), QDateTime::currentDateTime().offsetFromUtc());
    EXPECT_EQ(read.sample, frame.sample);
    EXPECT_EQ(read.rawText(), frame.rawText());
    EXPECT_FALSE(read.rawText().isEmpty());
  }
}

TEST(LinkVerbs, ASampleThatIsNotAWholeFrameIsRefused) {
  // 64 bytes make 88 base64 characters, the last two of them "=" padding. Chopping two therefore
  // removes just the padding.
  const QByteArray whole = QByteArray(kReportFrameSize, 'A').toBase64();
  // The 63 bytes are sound base64 of the wrong length. The "*" replaces one character, so the
  // length stays right and only a strict decoder notices. 1e300 is a whole number but far beyond
  // any 64-bit count of milliseconds.
  const struct {
    QByteArray sample;
    const char* refusal;
  } cases[] = {
      {"{\"bytes\":\"" + QByteArray(kReportFrameSize - 1, 'A').toBase64() + "\",\"read_at_ms\":1}",
       "is not the base64 of 64 bytes"},
      {"{\"bytes\":\"" + whole.chopped(2) + "\",\"read_at_ms\":1}",
       "is not the base64 of 64 bytes"},
      {"{\"bytes\":\"" + whole.left(40) + "*" + whole.mid(41) + "\",\"read_at_ms\":1}",
       "is not the base64 of 64 bytes"},
      {"{\"bytes\":\"" + whole + "\",\"read_at_ms\":1.5}", "1.5 is not a time in milliseconds"},
      {"{\"bytes\":\"" + whole + "\",\"read_at_ms\":1e300}", "is not a time in milliseconds"},
      {"{\"bytes\":\"" + whole + "\"}", "no sample field read_at_ms"},
      {"{\"bytes\":\"" + whole + "\",\"read_at_ms\":1,\"gear\":2}",
       "unknown sample field \"gear\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sample.toStdString());
    // Parsed outside the try block: the reply itself is well formed, and the refusal has to come
    // from frameOf.
    const Reply reply =
        parseReply("{\"version\":1,\"ok\":true,\"result\":{\"sample\":" + c.sample + "}}");
    try {
      frameOf(reply);
      ADD_FAILURE() << "accepted";
    } catch (const MessageError& e) {
      EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.refusal))) << e.message().toStdString();
    }
  }
  // A failure has no sample to read.
  EXPECT_THROW(frameOf(Reply::failure(QStringLiteral("the fan was unplugged"))), MessageError);
}

TEST(LinkVerbs, RepliesReadBackAsWritten) {
  EXPECT_EQ(holdingOf(okWith(holdingResult(kFan))), kFan);
  // Holding no fan is a proper answer and comes back as nullopt, not as an error.
  EXPECT_EQ(holdingOf(okWith(holdingResult(std::nullopt))), std::nullopt);

  // Stopped partway: 3 of 13 commands were written. The count, the error and the fan's answers all
  // have to survive, since together they tell how far the send got.
  const SendOutcome failed{
      kFan, 13,
      3,    QStringLiteral("Failed to write 13 bytes"),
      true, {QStringLiteral("[40.0, 41.5]"), QStringLiteral("WIND_SUM=10, OK")}};
  EXPECT_EQ(sendOutcomeOf(okWith(sendResult(failed))), failed);
  EXPECT_FALSE(failed.succeeded());
  // All of its commands written, 1 of 1, and no error text: this is what succeeded() accepts.
  const SendOutcome sent{kFan, 1, 1, {}, false, {QStringLiteral("GEAR=2,GEAR=0, OK")}};
  EXPECT_EQ(sendOutcomeOf(okWith(sendResult(sent))), sent);
  EXPECT_TRUE(sent.succeeded());

  // Goes through the ends one by one, so that two of them written as the same word would be
  // noticed.
  for (const ApplyEnd end : {ApplyEnd::Applied, ApplyEnd::Failed, ApplyEnd::NotShown,
                             ApplyEnd::Superseded, ApplyEnd::Left}) {
    const ApplyResult result{kFan,
                             end,
                             QStringLiteral("GSET2=45,"),
                             QStringLiteral("gone"),
                             QStringLiteral("Profile \"Night\" applied."),
                             {}};
    EXPECT_EQ(applyResultOf(okWith(applyResult(result))), result);
  }
  const ProfileFileResult saved{QStringLiteral("Quiet"), QStringLiteral("/p/quiet.json"), true};
  EXPECT_EQ(profileFileResultOf(okWith(profileFileResult(saved))), saved);

  // Written more commands than there are is no outcome of any send.
  QJsonObject impossible = sendResult(sent);
  // insert replaces the value already there, so the result now claims 2 commands written out of 1.
  impossible.insert(QStringLiteral("written"), 2);
  EXPECT_THROW(sendOutcomeOf(okWith(impossible)), MessageError);
}

TEST(LinkVerbs, ARefusalSaysItsKindOverTheLineAndAnOlderConsolesUnknownVerbIsKnown) {
  for (const Refusal refusal : {Refusal::Arguments, Refusal::NotHeld, Refusal::UnknownVerb}) {
    EXPECT_EQ(refusalOf(overTheLine(refusalReply(refusal, QStringLiteral("no")))), refusal);
  }
  // A failure of the fan is no refusal of the request. It comes back as None and is not mistaken
  // for one of the kinds above.
  EXPECT_EQ(refusalOf(overTheLine(refusalReply(Refusal::None, QStringLiteral("the fan failed")))),
            Refusal::None);
  EXPECT_EQ(refusalOf(overTheLine(unknownVerbReply(QStringLiteral("watch")))),
            Refusal::UnknownVerb);
  // What a console answered before the kinds were told.
  EXPECT_EQ(refusalOf(parseReply(R"({"version":1,"ok":false,"error":"unknown verb 'watch'"})")),
            Refusal::UnknownVerb);
  // A default Reply is a success, and a success refuses nothing.
  EXPECT_EQ(refusalOf(Reply{}), Refusal::None);
}

TEST(LinkVerbs, ATargetMatchesTheHeldFanOnlyByWhatItNames) {
  // Each field the target names has to fit, and a field left empty is not compared. The right
  // serial with the path of another device is therefore no match, while an empty target matches
  // the held fan.
  const struct {
    FanTarget target;
    HeldFan held;
    bool matches;
  } cases[] = {
      {{}, kFan, true},
      {kSerial, kFan, true},
      {{{}, QStringLiteral("/dev/hidraw3")}, kFan, true},
      {{QStringLiteral("VT2A01"), QStringLiteral("/dev/hidraw4")}, kFan, false},
      {{QStringLiteral("VT9999")}, kFan, false},
      // As aeroluxctl matches a typed serial on the fan itself.
      {{QStringLiteral("vt2a01")}, kFan, true},
      // A serial the console has not read yet cannot be said to be the one named.
      {kSerial, {{}, QStringLiteral("/dev/hidraw3"), QStringLiteral("Ventaro Fan")}, false},
  };
  for (const auto& c : cases) {
    // Names the failing case by its target, for example "VT2A01|/dev/hidraw4". An empty target
    // shows as "|".
    SCOPED_TRACE((c.target.serial + u'|' + c.target.path).toStdString());
    EXPECT_EQ(c.target.matches(c.held), c.matches);
  }
}

}  // namespace
}  // namespace aerolux::link::test
