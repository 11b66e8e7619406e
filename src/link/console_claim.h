#pragma once

#include <QString>
#include <memory>

#include "console_socket.h"
#include "link_client.h"
#include "link_server.h"

namespace aerolux::link {

// What a start finds at its console socket.
struct ConsoleClaim {
  // This process is the console now, listening.
  std::unique_ptr<LinkServer> server;
  // Another console of this user runs there and answers: connected, its owner checked.
  std::unique_ptr<LinkClient> running;
  // When neither: why, in one line (empty when no console runs and none was asked to listen).
  QString problem;
};

enum class IfNoConsole { Listen, Leave };

// Connects to the console at `socket`, or, when none answers and `ifNone` says so, becomes it.
// Two starts at the same moment take turns on the lock file, so that one listens and the other
// finds it; a socket left by a console that crashed is removed only once a connect to it failed.
// Waits, bounded, for the lock and the connect: it is called before the program has a window.
ConsoleClaim claimConsole(const ConsoleSocket& socket, IfNoConsole ifNone);

}  // namespace aerolux::link
