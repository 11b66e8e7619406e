/*
 * Tells whether the other end of a local socket belongs to the user who runs this process, and
 * gives a tag that sets one user's names apart from another's. Windows compares the SID in the
 * process's access token with the owner of the pipe; elsewhere the user ids come from the socket's
 * peer credentials. The checks answer with a text, where empty means no objection, and an owner
 * that cannot be read counts as a problem.
 */
#include "socket_owner.h"

#include <QLocalSocket>

#if defined(_WIN32)
#include <windows.h>
// windows.h first: these need its types.
#include <aclapi.h>
#include <sddl.h>

#include <memory>
#else
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace aerolux::link {

#if defined(_WIN32)
namespace {

// With ALLOCATE_BUFFER the system allocates the text and stores its address through the cast
// pointer, so it must go back through LocalFree. IGNORE_INSERTS matters because no arguments are
// passed for placeholders such as %1. A code without a message gives "error 1234".
QString windowsErrorText(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD size = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  QString message = size ? QString::fromWCharArray(text, int(size)).trimmed()
                         : QStringLiteral("error %1").arg(code);
  if (text) LocalFree(text);
  return message;
}

// The process's user, as its access token names it; null when it cannot be read.
std::unique_ptr<char[]> tokenUser() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return nullptr;
  DWORD size = 0;
  // This first call is expected to fail; it is made for the size it reports. If that stays 0,
  // `read` is false and the result is null.
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  auto buffer = std::make_unique<char[]>(size ? size : 1);
  const bool read = size && GetTokenInformation(token, TokenUser, buffer.get(), size, &size);
  CloseHandle(token);
  return read ? std::move(buffer) : nullptr;
}

// The SID lies inside the buffer: it must not be freed by itself, nor used after `user` is gone.
// `user` must not be null.
PSID sidOf(const std::unique_ptr<char[]>& user) {
  return reinterpret_cast<TOKEN_USER*>(user.get())->User.Sid;
}

HANDLE pipeOf(const QLocalSocket& socket) {
  return reinterpret_cast<HANDLE>(socket.socketDescriptor());
}

}  // namespace

QString currentUserTag() {
  const auto user = tokenUser();
  wchar_t* text = nullptr;
  // The null test comes first because sidOf reads through the pointer. `text` is allocated only on
  // success, so the fallback has nothing to free.
  if (!user || !ConvertSidToStringSidW(sidOf(user), &text)) {
    // Without a token the name still separates users who log in under different names.
    return qEnvironmentVariable("USERNAME", QStringLiteral("user"));
  }
  QString tag = QString::fromWCharArray(text);
  LocalFree(text);
  return tag;
}

QString peerOwnerProblem(const QLocalSocket& socket) {
  const auto user = tokenUser();
  if (!user) return QStringLiteral("this program's user cannot be read");
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD result = GetSecurityInfo(pipeOf(socket), SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION,
                                       &owner, nullptr, nullptr, nullptr, &descriptor);
  // GetSecurityInfo returns its error code directly, so GetLastError is not asked.
  if (result != ERROR_SUCCESS) {
    return QStringLiteral("the owner of the pipe cannot be read: %1").arg(windowsErrorText(result));
  }
  const bool same = owner && EqualSid(owner, sidOf(user));
  // `owner` points into the descriptor, so this must come after the comparison above. An owner
  // left null counts as another user.
  LocalFree(descriptor);
  return same ? QString() : QStringLiteral("the pipe belongs to another user");
}

// Windows makes no check on this side; the empty text lets the connection go on.
QString clientOwnerProblem(const QLocalSocket&) { return {}; }

// For the client's end: it looks up the process that serves the pipe and lets it bring its window
// to the front. Windows grants this only while the caller may do so itself.
void allowPeerForeground(const QLocalSocket& socket) {
  ULONG pid = 0;
  // Without it the console still comes up; the taskbar flashes instead.
  if (GetNamedPipeServerProcessId(pipeOf(socket), &pid)) AllowSetForegroundWindow(pid);
}

#else

QString currentUserTag() { return QString::number(::getuid()); }

// For the client's end. The kernel recorded these credentials when the server began to listen, so
// they do not depend on anything the server sends.
QString peerOwnerProblem(const QLocalSocket& socket) {
  ucred peer{};
  socklen_t size = sizeof peer;
  if (::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) {
    return QStringLiteral("the socket's owner cannot be read: %1")
        .arg(QString::fromLocal8Bit(std::strerror(errno)));
  }
  return peer.uid == ::getuid() ? QString() : QStringLiteral("the socket belongs to another user");
}

// The same comparison from the server's end, where the credentials are those the client had when
// it connected.
QString clientOwnerProblem(const QLocalSocket& socket) {
  ucred peer{};
  socklen_t size = sizeof peer;
  if (::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) {
    return QStringLiteral("the client's user cannot be read: %1")
        .arg(QString::fromLocal8Bit(std::strerror(errno)));
  }
  // Root reaches a socket whatever its mode says; it is another user all the same.
  return peer.uid == ::getuid() ? QString()
                                : QStringLiteral("this console answers its own user only");
}

void allowPeerForeground(const QLocalSocket&) {}

#endif

}  // namespace aerolux::link
