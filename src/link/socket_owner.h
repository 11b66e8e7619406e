#pragma once

#include <QString>

class QLocalSocket;

namespace aerolux::link {

// Who is on either end of the console socket. The socket is the user's alone (user-only access
// when it is made); a client checks it too before it hands anything over, since a socket of the
// same name may have been made by someone else first (a shared temporary folder, a pipe name,
// which Windows keeps in one space for every user).

// The current user in a form fit for a socket's name: the user id on Unix, the security
// identifier on Windows.
QString currentUserTag();

// Empty when the console at the other end of `socket` (connected) runs as this user; otherwise
// one line that says why it does not or cannot be told.
QString peerOwnerProblem(const QLocalSocket& socket);

// The console's side: empty when the client at the other end of `socket` (accepted) runs as this
// user; otherwise why it is refused. On Windows the pipe's access list, which names this user
// alone, already keeps every other user out.
QString clientOwnerProblem(const QLocalSocket& socket);

// Lets the console at the other end bring its window to the front: Windows gives that right to
// the program the user started last, which is this one, and it may hand it over. Nothing to do
// elsewhere.
void allowPeerForeground(const QLocalSocket& socket);

}  // namespace aerolux::link
