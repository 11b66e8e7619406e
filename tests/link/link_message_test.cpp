/*
 * Checks the text form of requests and replies, one JSON object a line, and the buffer that cuts
 * incoming bytes into such lines. Values go out through requestLine or replyLine and have to come
 * back equal through parseRequest or parseReply, which are given the line without its newline.
 * Malformed lines have to end in a MessageError whose text is checked. startArgsOf works one layer
 * up, reading the start verb's arguments from a Request already built.
 */
#include "link_message.h"

#include <gtest/gtest.h>

#include <QJsonArray>

#include "line_buffer.h"

namespace aerolux::link::test {
namespace {

// The table pairs each line with how its error begins, and order matters where two things are
// wrong: version 0 without a verb is reported as the version, not as the missing verb.
TEST(LinkMessage, RequestLinesAreReadStrictlyAndAnotherVersionIsToldSo) {
  const struct {
    QByteArray line;
    const char* refusal;  // the start of the error; null when the line is a request
  } cases[] = {
      {R"({"version":1,"verb":"start","args":{"command_line":[]}})", nullptr},
      {R"({"verb":"start","version":1})", nullptr},
      {R"(  {"version":1.0,"verb":"status-all2"} )", nullptr},
      {"", "not JSON: "},
      {"{", "not JSON: "},
      {R"({"version":1,"verb":"start"} trailing)", "not JSON: "},
      {R"(["version",1])", "not a JSON object"},
      {R"({"verb":"start"})", "no version"},
      {R"({"version":"1","verb":"start"})", "version: \"1\" is not a whole number"},
      {R"({"version":1.5,"verb":"start"})", "version: 1.5 is not a whole number"},
      // Another version is told apart before anything else of the line is read: it may mean
      // something else by every other field.
      {R"({"version":2,"verb":"start","future":true})",
       "version 2 is not understood here (version 1 is)"},
      {R"({"version":0})", "version 0 is not understood here (version 1 is)"},
      {R"({"version":1})", "no verb"},
      {R"({"version":1,"verb":""})", "verb: \"\" is not a verb"},
      {R"({"version":1,"verb":"Start"})", "verb: \"Start\" is not a verb"},
      {R"({"version":1,"verb":"st art"})", "verb: \"st art\" is not a verb"},
      {R"({"version":1,"verb":7})", "verb: 7 is not a verb"},
      {R"({"version":1,"verb":"start","args":[]})", "args: a list is not an object"},
      // A field this version does not know would be ignored, which could be a wrong answer.
      {R"({"version":1,"verb":"start","profile":"Quiet"})", "unknown field \"profile\""},
      // What the line holds is quoted, so that the error stays one line.
      {R"({"version":1,"verb":"start","a\nb":1})", "unknown field \"a\\nb\""},
      {R"({"version":1,"verb":"two\nlines"})", "verb: \"two\\nlines\" is not a verb"},
      // A number past what a double holds would not read back the same.
      {R"({"version":1,"verb":"start","args":{"n":1e999}})", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line.toStdString());
    if (!c.refusal) {
      EXPECT_NO_THROW(parseRequest(c.line));
      continue;
    }
    try {
      const Request request = parseRequest(c.line);
      ADD_FAILURE() << "accepted, verb " << request.verb.toStdString();
    } catch (const MessageError& e) {
      // Only the start is compared, as the text after "not JSON: " carries the parser's own
      // detail.
      EXPECT_TRUE(e.message().startsWith(QString::fromUtf8(c.refusal)))
          << e.message().toStdString();
      EXPECT_FALSE(e.message().contains(u'\n'));
    }
  }
}

TEST(LinkMessage, ALineLongerThanTheLimitIsRefusedUnread) {
  QByteArray line = R"({"version":1,"verb":"start","args":{"pad":")";
  // The padding alone is kMaxLineBytes long, so the braces and fields around it put the line over.
  // It is valid JSON otherwise, which leaves the length as the one reason to refuse it.
  line += QByteArray(kMaxLineBytes, 'x') + R"("}})";
  try {
    parseRequest(line);
    ADD_FAILURE() << "accepted";
  } catch (const MessageError& e) {
    EXPECT_EQ(e.message(), QStringLiteral("the line is longer than 65536 bytes"));
  }
}

TEST(LinkMessage, RequestsAndRepliesReadBackAsWritten) {
  // The third request holds quotes, non-ASCII letters and a newline; JSON escaping has to turn
  // that newline into \n so the line still ends only once.
  const Request requests[] = {
      {QStringLiteral("start"), {}},
      startRequest({{QStringLiteral("--quit")}, QStringLiteral("token-1_TIME42")}),
      startRequest({{QString::fromUtf8("Größe \"leise\"\n"), QStringLiteral("-x")}, {}}),
  };
  for (const Request& request : requests) {
    const QByteArray line = requestLine(request);
    SCOPED_TRACE(line.toStdString());
    ASSERT_TRUE(line.endsWith('\n'));
    EXPECT_EQ(line.count('\n'), 1) << "one line, whatever the texts hold";
    EXPECT_EQ(parseRequest(line.chopped(1)), request);
  }
  const Reply replies[] = {
      {},
      Reply::failure(QStringLiteral("the console is ending")),
      {true, {}, QJsonObject{{"gear", 2}}},
  };
  for (const Reply& reply : replies) {
    const QByteArray line = replyLine(reply);
    SCOPED_TRACE(line.toStdString());
    EXPECT_EQ(line.count('\n'), 1);
    EXPECT_EQ(parseReply(line.chopped(1)), reply);
  }
  // A failure always says why.
  EXPECT_EQ(parseReply(replyLine(Reply::failure({})).chopped(1)).error,
            QStringLiteral("failed for no stated reason"));
  // Exact bytes: empty args are left out altogether and the keys come in sorted order, verb before
  // version.
  EXPECT_EQ(requestLine({QStringLiteral("start"), {}}), R"({"verb":"start","version":1})"
                                                        "\n");
}

// The ok field decides what else may stand: a failure needs a non-empty error, a success may not
// have one, and a result has to be an object. In the messages "nothing" stands for a field that is
// absent.
TEST(LinkMessage, ReplyLinesAreReadStrictly) {
  const struct {
    QByteArray line;
    const char* refusal;
  } cases[] = {
      {R"({"version":1,"ok":true})", nullptr},
      {R"({"version":1,"ok":false,"error":"busy"})", nullptr},
      {R"({"version":1,"ok":true,"result":{"a":1}})", nullptr},
      {R"({"version":3,"ok":true})", "version 3 is not understood here"},
      {R"({"version":1})", "ok: nothing is not true or false"},
      {R"({"version":1,"ok":"yes"})", "ok: \"yes\" is not true or false"},
      {R"({"version":1,"ok":false})", "error: nothing is not the text of what failed"},
      {R"({"version":1,"ok":false,"error":""})", "error: \"\" is not the text"},
      {R"({"version":1,"ok":true,"error":"x"})", "error: a reply that succeeded has none"},
      {R"({"version":1,"ok":true,"result":5})", "result: 5 is not an object"},
      {R"({"version":1,"ok":true,"extra":5})", "unknown field \"extra\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line.toStdString());
    if (!c.refusal) {
      EXPECT_NO_THROW(parseReply(c.line));
      continue;
    }
    try {
      parseReply(c.line);
      ADD_FAILURE() << "accepted";
    } catch (const MessageError& e) {
      EXPECT_TRUE(e.message().startsWith(QString::fromUtf8(c.refusal)))
          << e.message().toStdString();
    }
  }
}

TEST(LinkMessage, StartArgumentsAreThoseOfStartAlone) {
  // Builds the request directly instead of through startRequest, whose typed arguments could not
  // hold a number or an unknown key.
  const auto args = [](QJsonObject object) {
    return Request{QStringLiteral("start"), std::move(object)};
  };
  // A missing activation_token is no error and reads as empty, whereas a missing command_line is
  // refused below.
  EXPECT_EQ(startArgsOf(args({{"command_line", QJsonArray{"--quit"}}})),
            (StartArgs{{QStringLiteral("--quit")}, {}}));
  const struct {
    Request request;
    const char* refusal;
  } cases[] = {
      {args({}), "command_line: nothing is not a list of texts"},
      {args({{"command_line", "--quit"}}), "command_line: \"--quit\" is not a list of texts"},
      {args({{"command_line", QJsonArray{1}}}), "command_line: 1 is not a text"},
      {args({{"command_line", QJsonArray{}}, {"activation_token", 5}}),
       "activation_token: 5 is not a text"},
      {args({{"command_line", QJsonArray{}}, {"profile", "Quiet"}}),
       "unknown start argument \"profile\""},
      {{QStringLiteral("quit"), {}}, "not a start request"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.refusal);
    try {
      startArgsOf(c.request);
      ADD_FAILURE() << "accepted";
    } catch (const MessageError& e) {
      EXPECT_EQ(e.message(), QString::fromUtf8(c.refusal));
    }
  }
}

TEST(LineBuffer, CutsLinesWhereverTheBytesBreakAndStopsAtTheLimit) {
  // The limit counts a line's bytes without its "\n" or "\r\n"; eight keeps the boundary cases
  // short.
  LineBuffer lines(8);
  lines.append("ab");
  EXPECT_FALSE(lines.takeLine());
  lines.append("c\r");
  // The buffer holds "abc\r" without a newline, and the "\r" alone ends nothing.
  EXPECT_FALSE(lines.takeLine());
  lines.append("\n\nxy\nz");
  EXPECT_EQ(lines.takeLine(), QByteArray("abc"));
  // An empty line is a value of its own, distinct from the absent result that means no full line
  // is there.
  EXPECT_EQ(lines.takeLine(), QByteArray(""));
  EXPECT_EQ(lines.takeLine(), QByteArray("xy"));
  EXPECT_FALSE(lines.takeLine());
  // Exactly the limit, its "\r\n" coming in two parts, is still a line.
  lines.append("2345678\r");
  // With the "z" left over, nine bytes are held: eight of the line and a "\r" that may belong to
  // its end, so this is not an overflow yet.
  EXPECT_FALSE(lines.takeLine());
  EXPECT_FALSE(lines.overflowed());
  lines.append("\n");
  EXPECT_EQ(lines.takeLine(), QByteArray("z2345678"));

  // One byte more, with no end in sight, is refused before the end comes.
  lines.append("123456789");
  EXPECT_FALSE(lines.takeLine());
  // Nine bytes with no "\r" last cannot become a line of eight, whatever follows.
  EXPECT_TRUE(lines.overflowed());
  lines.append("\n{}\n");
  EXPECT_FALSE(lines.takeLine()) << "nothing after an overflow";
}

}  // namespace
}  // namespace aerolux::link::test
