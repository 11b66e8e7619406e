// The console socket's line format on any bytes, as the server and the client read them: cut into
// lines that never exceed the limit, and each line read as a request and as a reply. A line that
// is accepted means the same when written again and read back; one that is refused is refused
// with one line that says why. A start request's arguments are read the same way.

#include <QByteArray>
#include <QString>

#include "fuzz_check.h"
#include "line_buffer.h"
#include "link_message.h"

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
  if (request.verb != QLatin1String(kStartVerb)) return;
  try {
    const StartArgs args = startArgsOf(request);
    FUZZ_CHECK(startArgsOf(parseRequest(requestLine(startRequest(args)).chopped(1))) == args);
  } catch (const MessageError& e) {
    checkRefusal(e);
  }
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
