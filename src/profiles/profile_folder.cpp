#include "profile_folder.h"

#include <QDir>
#include <QStandardPaths>

namespace aerolux {

#ifdef _WIN32
// Profiles roam with the user as documents do; the settings stay in the registry.
QString profileFolder() {
  QString base = qEnvironmentVariable("APPDATA");
  if (base.isEmpty()) base = QDir::home().filePath(QStringLiteral("AppData/Roaming"));
  return QDir::cleanPath(base + QStringLiteral("/aerolux/profiles"));
}
#else
QString profileFolder() {
  return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                         QStringLiteral("/aerolux/profiles"));
}
#endif

}  // namespace aerolux
