#include <gtest/gtest.h>

#include <QApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

int main(int argc, char** argv) {
  // Widgets tests need a QApplication; device tests only its event loop. Offscreen unless told.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // The window remembers settings between runs; a test run reads and writes its own, never the
  // user's, and starts from none.
  QStandardPaths::setTestModeEnabled(true);
  // Files in a folder of their own: on Windows the native format is the registry, which setPath
  // does not move, so test programs running side by side would share one key.
  QSettings::setDefaultFormat(QSettings::IniFormat);
  QTemporaryDir settingsDir;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
  QApplication::setOrganizationName(QStringLiteral("aerolux-test"));
  QApplication::setApplicationName(QStringLiteral("aerolux-test"));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
