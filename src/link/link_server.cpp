#include "link_server.h"

#include <QLocalSocket>
#include <QTimer>
#include <exception>

#include "line_buffer.h"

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
      socket_.deleteLater();
    });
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

  QPointer<LinkServer> server_;
  QLocalSocket& socket_;
  LineBuffer lines_{kMaxLineBytes};
  std::function<void()> afterPeerLeft_;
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
    new LinkConnection(*this, *socket);
  }
}

}  // namespace aerolux::link
