#pragma once

#include <QProcessEnvironment>
#include <QString>

namespace aerolux::link {

// Where the running console listens: one console per user and per device library, so that the
// simulated-fan entry and the console of the real fan are two consoles.
struct ConsoleSocket {
  // What QLocalServer::listen and QLocalSocket::connectToServer take: a socket file's path in the
  // user's runtime folder, a pipe's name on Windows.
  QString name;
  // The lock file that two starts at the same moment take in turn around connect, removal of a
  // stale socket and listen.
  QString lockPath;
};

// AEROLUX_CONSOLE_SOCKET names the socket when it is set (tests, parallel runs): a path, or a name
// that is placed as the made ones are. Otherwise the name is made from the user and the device
// library the console loads (AEROLUX_HIDAPI, or the platform's own hidapi when it is unset).
ConsoleSocket consoleSocket(const QProcessEnvironment& environment);

}  // namespace aerolux::link
