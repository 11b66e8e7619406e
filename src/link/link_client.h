#pragma once

#include <QLocalSocket>

#include "line_buffer.h"
#include "link_message.h"

namespace aerolux::link {

// The asking end of the console socket, for programs that have nothing else to do while they
// wait for the answer (a second start before it has a window, a command in a terminal): each call
// waits, bounded by its timeout.
class LinkClient {
 public:
  // False when nothing answers at `name`: no console runs, or one that crashed left its socket.
  bool connectTo(const QString& name, int timeoutMs);
  QString errorString() const { return socket_.errorString(); }
  const QLocalSocket& socket() const { return socket_; }

  // Sends the request and waits for its reply. Throws LinkError when the console does not answer
  // in time, closes the connection first, or answers with a line that is not a reply of this
  // version.
  Reply call(const Request& request, int timeoutMs);

 private:
  QLocalSocket socket_;
  LineBuffer lines_{kMaxLineBytes};
};

}  // namespace aerolux::link
