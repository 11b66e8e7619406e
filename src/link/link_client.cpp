/*
 * Sends one request and blocks until a whole reply line has come, or throws LinkError saying why
 * none did.
 */
#include "link_client.h"

#include <QDeadlineTimer>

namespace aerolux::link {

bool LinkClient::connectTo(const QString& name, int timeoutMs) {
  socket_.connectToServer(name);
  return socket_.waitForConnected(timeoutMs);
}

Reply LinkClient::call(const Request& request, int timeoutMs) {
  // One deadline covers both loops, so writing slowly leaves less time for the answer.
  const QDeadlineTimer deadline(timeoutMs);
  socket_.write(requestLine(request));
  // A failed wait only ends this loop; the loop below picks the error to throw.
  while (socket_.bytesToWrite() > 0 && socket_.state() == QLocalSocket::ConnectedState) {
    if (!socket_.waitForBytesWritten(int(deadline.remainingTime()))) break;
  }
  for (;;) {
    if (const std::optional<QByteArray> line = lines_.takeLine()) {
      try {
        return parseReply(*line);
      } catch (const MessageError& e) {
        throw LinkError(QStringLiteral("the console's reply: %1").arg(e.message()));
      }
    }
    if (lines_.overflowed()) {
      throw LinkError(
          QStringLiteral("the console's reply is longer than %1 bytes").arg(kMaxLineBytes));
    }
    // A reply that arrived before the peer closed is still read: the close counts only once no
    // bytes are left.
    if (socket_.state() != QLocalSocket::ConnectedState && socket_.bytesAvailable() == 0) {
      throw LinkError(QStringLiteral("the console closed the connection without a reply"));
    }
    if (deadline.hasExpired()) {
      throw LinkError(
          QStringLiteral("the console did not answer within %1 s").arg(timeoutMs / 1000.0));
    }
    if (socket_.bytesAvailable() == 0) socket_.waitForReadyRead(int(deadline.remainingTime()));
    lines_.append(socket_.readAll());
  }
}

}  // namespace aerolux::link
