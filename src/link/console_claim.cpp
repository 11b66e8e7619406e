#include "console_claim.h"

#include <QLockFile>

#include "socket_owner.h"

namespace aerolux::link {
namespace {

// The lock is held for a connect and a listen, milliseconds; a start that waits longer than this
// for it finds a start that hangs, and says so.
constexpr int kLockWaitMs = 10000;
// A local connect is answered by the kernel (or the pipe's listener) at once.
constexpr int kConnectWaitMs = 3000;

QString lockProblem(const QLockFile& lock, const QString& path) {
  switch (lock.error()) {
    case QLockFile::LockFailedError:
      return QStringLiteral("another start holds %1").arg(path);
    case QLockFile::PermissionError:
      return QStringLiteral("%1 cannot be made here (no permission)").arg(path);
    case QLockFile::NoError:
    case QLockFile::UnknownError:
      break;
  }
  return QStringLiteral("%1 cannot be made").arg(path);
}

}  // namespace

ConsoleClaim claimConsole(const ConsoleSocket& socket, IfNoConsole ifNone) {
  QLockFile lock(socket.lockPath);
  if (!lock.tryLock(kLockWaitMs)) return {nullptr, nullptr, lockProblem(lock, socket.lockPath)};

  auto running = std::make_unique<LinkClient>();
  if (running->connectTo(socket.name, kConnectWaitMs)) {
    if (const QString problem = peerOwnerProblem(running->socket()); !problem.isEmpty()) {
      return {nullptr, nullptr, QStringLiteral("%1: %2").arg(socket.name, problem)};
    }
    return {nullptr, std::move(running), {}};
  }
  if (ifNone == IfNoConsole::Leave) return {};

  // Nothing answered: what is left there is a crashed console's socket, or nothing.
  QLocalServer::removeServer(socket.name);
  auto server = std::make_unique<LinkServer>();
  if (!server->listen(socket.name)) {
    return {nullptr, nullptr,
            QStringLiteral("cannot listen at %1: %2").arg(socket.name, server->errorString())};
  }
  return {std::move(server), nullptr, {}};
}

}  // namespace aerolux::link
