#pragma once

#include <QLocalServer>
#include <QObject>
#include <QPointer>
#include <functional>

#include "link_message.h"

namespace aerolux::link {

class LinkConnection;
class ReplyStream;

// How a request is answered, once; later calls, and calls after the peer went away, do nothing.
// The next request of the same connection is read only once this one has its answer, so that
// replies come in the order of the requests.
class Responder {
 public:
  explicit Responder(QPointer<LinkConnection> connection);

  void reply(const Reply& reply) const;
  // Replies, and runs `afterPeerLeft` once the peer has closed its end (it read the reply) or a
  // short while has passed: for an answer that ends this program, whose reply must not be lost.
  void replyThen(const Reply& reply, std::function<void()> afterPeerLeft) const;
  // Replies, and keeps the connection for the lines that follow (a watch): nothing more of the
  // peer is read from then on.
  ReplyStream stream(const Reply& first) const;

 private:
  QPointer<LinkConnection> connection_;
  std::shared_ptr<bool> answered_;
};

// The lines that follow a reply on a connection that stays with its request, until the peer
// closes its end or the stream is ended. A copy is the same stream.
class ReplyStream {
 public:
  // A peer that reads slower than lines come loses lines rather than growing the console's
  // memory: a line is dropped while this much is still waiting to be written to it.
  static constexpr qint64 kMaxBacklogBytes = 64 * 1024;

  ReplyStream() = default;
  explicit ReplyStream(QPointer<LinkConnection> connection) : connection_(std::move(connection)) {}

  // False once the peer has gone or the stream was ended.
  bool isOpen() const;
  // Sends one line; false when it was dropped (backlog) or the stream is closed.
  bool send(const Reply& line) const;
  // Sends the last line (why the stream ends) and closes the connection.
  void end(const Reply& last) const;
  // Runs once when the peer closes its end or its connection goes away, never after end().
  void onClosed(std::function<void()> closed) const;

 private:
  QPointer<LinkConnection> connection_;
};

// The running console's end of the socket: accepts connections, reads their request lines, and
// hands each request to the handler. A line that is not a request (malformed, of another version,
// longer than the limit) is answered with an error and its connection closed; the server goes on.
class LinkServer : public QObject {
  Q_OBJECT

 public:
  using Handler = std::function<void(const Request&, const Responder&)>;

  explicit LinkServer(QObject* parent = nullptr);
  ~LinkServer() override;

  // Listens at `name`, for this user alone. False, with errorString(), when it cannot.
  bool listen(const QString& name);
  QString errorString() const { return server_.errorString(); }
  QString fullServerName() const { return server_.fullServerName(); }

  // Requests that come before a handler is set are answered with an error.
  void setHandler(Handler handler) { handler_ = std::move(handler); }

 private:
  friend class LinkConnection;
  void accept();

  QLocalServer server_;
  Handler handler_;
};

}  // namespace aerolux::link
