#include "console_socket.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

#include "socket_owner.h"

namespace aerolux::link {
namespace {

// The device library as the console will load it: a path names the same library however it is
// written; a bare file name is found by the system's search, and so stands for itself.
QString libraryIdentity(const QString& hidapi) {
  if (hidapi.isEmpty()) return QStringLiteral("system hidapi");
  const bool isPath = hidapi.contains(u'/') || hidapi.contains(u'\\');
  if (isPath) {
    const QString canonical = QFileInfo(hidapi).canonicalFilePath();
    if (!canonical.isEmpty()) return canonical;
    return QFileInfo(hidapi).absoluteFilePath();
  }
  return hidapi;
}

QString madeName(const QProcessEnvironment& environment) {
  QString identity = libraryIdentity(environment.value(QStringLiteral("AEROLUX_HIDAPI")));
#if defined(_WIN32)
  // Windows' file names are the same whatever their case.
  identity = identity.toLower();
#endif
  const QByteArray library = identity.toUtf8();
  // A short digest keeps the path within the 107 bytes a Unix socket's address holds.
  const QString digest = QString::fromLatin1(
      QCryptographicHash::hash(library, QCryptographicHash::Sha256).toHex().left(12));
  return QStringLiteral("aerolux-console-%1-%2").arg(currentUserTag(), digest);
}

}  // namespace

ConsoleSocket consoleSocket(const QProcessEnvironment& environment) {
  QString name = environment.value(QStringLiteral("AEROLUX_CONSOLE_SOCKET"));
  if (name.isEmpty()) name = madeName(environment);
#if defined(_WIN32)
  // A pipe's name; the lock goes to the user's own temporary folder.
  QString lockName = name;
  lockName.replace(u'\\', u'_').replace(u'/', u'_').replace(u':', u'_');
  return {name, QDir::temp().filePath(lockName + QStringLiteral(".lock"))};
#else
  if (!QDir::isAbsolutePath(name)) {
    // The runtime folder is the user's alone (mode 0700); the temporary folder is shared, where
    // the user-only socket and the check of its owner keep others out.
    const QString runtime = environment.value(QStringLiteral("XDG_RUNTIME_DIR"));
    const QDir folder =
        !runtime.isEmpty() && QFileInfo(runtime).isDir() ? QDir(runtime) : QDir::temp();
    name = folder.filePath(name);
  }
  return {name, name + QStringLiteral(".lock")};
#endif
}

}  // namespace aerolux::link
