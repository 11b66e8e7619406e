#include "link_server.h"

#include <QLocalSocket>
#include <QTimer>
#include <exception>

#include "line_buffer.h"
#include "socket_owner.h"

namespace aerolux::link {

// One peer: its socket, the bytes of its lines, and whether a request of it waits for its
// answer. A child of its socket, so that both go together.
class LinkConnection : public QObject {
 public:
  LinkConnection(LinkServer& server, QLocalSocket& socket)
      : QObject(&socket), server_(&server), socket_(socket) {
    connect(&socket, &QLocalSocket::readyRead, this, [this] {
      lines_.append(socket_.readAll());
      serve();
    });
    connect(&socket, &QLocalSocket::disconnected, this, [this] {
      emitPeerLeft();
      emitStreamClosed();
      socket_.deleteLater();
    });
  }
  // Its socket is being destroyed (its parent): nothing of it may be asked any more.
  ~LinkConnection() override {
    gone_ = true;
    emitStreamClosed();
  }

  void startStream(const Reply& first) {
    if (closing_) return;
    streaming_ = true;
    socket_.write(replyLine(first));
  }
  bool streamOpen() const {
    return !gone_ && streaming_ && !closing_ && socket_.state() == QLocalSocket::ConnectedState;
  }
  bool streamLine(const Reply& line) {
    if (!streamOpen() || socket_.bytesToWrite() > ReplyStream::kMaxBacklogBytes) return false;
    socket_.write(replyLine(line));
    return true;
  }
  void endStream(const Reply& last) {
    if (!streamOpen()) return;
    onStreamClosed_ = {};
    closing_ = true;
    socket_.write(replyLine(last));
    socket_.disconnectFromServer();
  }
  void setOnStreamClosed(std::function<void()> closed) {
    if (!streamOpen()) {
      // Gone already: told at once, as it would have been.
      if (closed && !closing_) closed();
      return;
    }
    onStreamClosed_ = std::move(closed);
  }

  void answer(const Reply& reply, std::function<void()> afterPeerLeft) {
    if (closing_) return;
    socket_.write(replyLine(reply));
    busy_ = false;
    if (afterPeerLeft) {
      afterPeerLeft_ = std::move(afterPeerLeft);
      // A peer that keeps its end open does not hold the answer back for long.
      QTimer::singleShot(kPeerLeaveWaitMs, this, [this] { emitPeerLeft(); });
      return;
    }
    // Lines that came while the request was answered; later, since the caller may still be in
    // the middle of serve().
    QMetaObject::invokeMethod(
        this, [this] { serve(); }, Qt::QueuedConnection);
  }

 private:
  static constexpr int kPeerLeaveWaitMs = 2000;

  void serve() {
    if (serving_) return;
    serving_ = true;
    while (!busy_ && !closing_ && !afterPeerLeft_) {
      const std::optional<QByteArray> line = lines_.takeLine();
      if (!line) {
        if (lines_.overflowed()) {
          refuse(QStringLiteral("a request longer than %1 bytes").arg(kMaxLineBytes));
        }
        break;
      }
      Request request;
      try {
        request = parseRequest(*line);
      } catch (const MessageError& e) {
        refuse(e.message());
        break;
      }
      if (!server_ || !server_->handler_) {
        socket_.write(replyLine(Reply::failure(QStringLiteral("the console is not ready yet"))));
        continue;
      }
      busy_ = true;
      const Responder responder{QPointer<LinkConnection>(this)};
      try {
        server_->handler_(request, responder);
      } catch (const std::exception& e) {
        responder.reply(Reply::failure(QString::fromLocal8Bit(e.what())));
      } catch (...) {
        responder.reply(Reply::failure(QStringLiteral("the console failed")));
      }
    }
    serving_ = false;
  }

  // Nothing more of a peer that does not speak this format is read: its next line could not be
  // told from the rest of a broken one.
  void refuse(const QString& why) {
    closing_ = true;
    socket_.write(replyLine(Reply::failure(why)));
    socket_.disconnectFromServer();
  }

  void emitPeerLeft() {
    if (auto then = std::exchange(afterPeerLeft_, {})) then();
  }
  void emitStreamClosed() {
    if (auto closed = std::exchange(onStreamClosed_, {})) closed();
  }

  QPointer<LinkServer> server_;
  QLocalSocket& socket_;
  LineBuffer lines_{kMaxLineBytes};
  std::function<void()> afterPeerLeft_;
  std::function<void()> onStreamClosed_;
  bool streaming_ = false;
  bool gone_ = false;
  bool busy_ = false;
  bool serving_ = false;
  bool closing_ = false;
};

Responder::Responder(QPointer<LinkConnection> connection)
    : connection_(std::move(connection)), answered_(std::make_shared<bool>(false)) {}

void Responder::reply(const Reply& reply) const { replyThen(reply, {}); }

void Responder::replyThen(const Reply& reply, std::function<void()> afterPeerLeft) const {
  if (std::exchange(*answered_, true)) return;
  if (connection_) {
    connection_->answer(reply, std::move(afterPeerLeft));
  } else if (afterPeerLeft) {
    afterPeerLeft();
  }
}

ReplyStream Responder::stream(const Reply& first) const {
  if (std::exchange(*answered_, true)) return {};
  if (connection_) connection_->startStream(first);
  return ReplyStream(connection_);
}

bool ReplyStream::isOpen() const { return connection_ && connection_->streamOpen(); }

bool ReplyStream::send(const Reply& line) const {
  return connection_ && connection_->streamLine(line);
}

void ReplyStream::end(const Reply& last) const {
  if (connection_) connection_->endStream(last);
}

void ReplyStream::onClosed(std::function<void()> closed) const {
  if (connection_) {
    connection_->setOnStreamClosed(std::move(closed));
  } else if (closed) {
    closed();
  }
}

LinkServer::LinkServer(QObject* parent) : QObject(parent) {
  connect(&server_, &QLocalServer::newConnection, this, &LinkServer::accept);
}

LinkServer::~LinkServer() = default;

bool LinkServer::listen(const QString& name) {
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  return server_.listen(name);
}

void LinkServer::accept() {
  while (QLocalSocket* socket = server_.nextPendingConnection()) {
    if (const QString problem = clientOwnerProblem(*socket); !problem.isEmpty()) {
      socket->write(replyLine(Reply::failure(problem)));
      socket->disconnectFromServer();
      connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      if (socket->state() == QLocalSocket::UnconnectedState) socket->deleteLater();
      continue;
    }
    new LinkConnection(*this, *socket);
  }
}

}  // namespace aerolux::link
