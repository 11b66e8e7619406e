#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <stdexcept>

namespace aerolux::link {

// The console socket's messages (docs/console-socket.md): one JSON object per line, a request
// {"version":1,"verb":"start","args":{...}} and its reply {"version":1,"ok":true} or
// {"version":1,"ok":false,"error":"..."}. A peer of another version is told so, never answered as
// if it spoke this one.
inline constexpr int kVersion = 1;
// A request or reply is a few hundred bytes; a longer line is refused before it is read whole.
inline constexpr qsizetype kMaxLineBytes = 64 * 1024;

struct Request {
  QString verb;
  QJsonObject args{};

  friend bool operator==(const Request&, const Request&) = default;
};

struct Reply {
  bool ok = true;
  // Why the request failed; empty when it did not.
  QString error{};
  // What the verb answers beyond success, when it answers anything.
  QJsonObject result{};

  static Reply failure(QString error) { return {false, std::move(error), {}}; }
  friend bool operator==(const Reply&, const Reply&) = default;
};

// What went wrong between the two ends, in one line.
class LinkError : public std::runtime_error {
 public:
  explicit LinkError(QString message);
  const QString& message() const { return message_; }

 private:
  QString message_;
};

// A line that is not a message of this version.
class MessageError : public LinkError {
 public:
  using LinkError::LinkError;
};

// One line without its end ("\n", or "\r\n"). Throws MessageError.
Request parseRequest(QByteArrayView line);
Reply parseReply(QByteArrayView line);
// The line that carries the message, "\n" included.
QByteArray requestLine(const Request& request);
QByteArray replyLine(const Reply& reply);

// "start": a second start of the console hands over its command line (its arguments without the
// program's name) and the desktop's activation token it was started with, if any.
inline constexpr char kStartVerb[] = "start";
struct StartArgs {
  QStringList commandLine;
  QString activationToken{};

  friend bool operator==(const StartArgs&, const StartArgs&) = default;
};
Request startRequest(const StartArgs& args);
// Throws MessageError when the arguments are not those of "start".
StartArgs startArgsOf(const Request& request);

}  // namespace aerolux::link
