/*
 * Drives LoginStart through the per-user startup entry itself: tests write it with setOn(), alter
 * it from outside as a desktop would, then check isOn(), command() and mend(). The outside change
 * goes through the registry with markApproved() on Windows and through the .desktop file with
 * rewriteEntry() elsewhere, so constants and helpers come in two sets. All tests share one entry,
 * which the fixture turns off after each of them.
 */
#include "login_start.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>

namespace aerolux {
namespace {

#if defined(_WIN32)
const QString kProgram = QStringLiteral("C:/Program Files/aerolux/aerolux.exe");
const QString kCommand = QStringLiteral("\"C:\\Program Files\\aerolux\\aerolux.exe\" --background");

// What Task Manager writes when the user disables or enables the entry.
void markApproved(bool enabled) {
  QSettings approved(QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\"
                                    "CurrentVersion\\Explorer\\StartupApproved\\Run"),
                     QSettings::NativeFormat);
  // The length is given because the data holds null bytes; without it QByteArray would stop at the
  // first one and store a single byte.
  approved.setValue(
      QStringLiteral("aerolux"),
      QByteArray(enabled ? "\x02\0\0\0\0\0\0\0\0\0\0\0" : "\x03\0\0\0\0\0\0\0\0\0\0\0", 12));
}
#else
// The space in the directory gives the quotes in kCommand their point: unquoted, the command would
// split into /opt/aero and lux/bin/aerolux.
const QString kProgram = QStringLiteral("/opt/aero lux/bin/aerolux");
const QString kCommand = QStringLiteral("\"/opt/aero lux/bin/aerolux\" --background");

QString entryPath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/autostart/aerolux.desktop");
}

void rewriteEntry(const QByteArray& from, const QByteArray& to) {
  QFile file(entryPath());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  QByteArray text = file.readAll();
  file.close();
  // Without this check a missing text would be replaced nowhere, and the caller would test an
  // unchanged entry.
  ASSERT_TRUE(text.contains(from));
  text.replace(from, to);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(text);
}
#endif

class LoginStartTest : public ::testing::Test {
 protected:
  void TearDown() override { LoginStart(kProgram).setOn(false); }
};

TEST_F(LoginStartTest, TurnsOnAndOffAndReadsWhatIsThere) {
  LoginStart start(kProgram);
  start.setOn(false);
  EXPECT_FALSE(start.isOn());
  start.setOn(true);
  EXPECT_TRUE(start.isOn());
  EXPECT_EQ(start.command(), kCommand);
  EXPECT_FALSE(start.mend());
  start.setOn(false);
  EXPECT_FALSE(start.isOn());
  EXPECT_EQ(start.command(), QString());
}

TEST_F(LoginStartTest, AnEntryTheDesktopTurnedOffCountsAsOff) {
  LoginStart start(kProgram);
  start.setOn(true);
#if defined(_WIN32)
  markApproved(false);
  EXPECT_FALSE(start.isOn());
  markApproved(true);
  EXPECT_TRUE(start.isOn());
  markApproved(false);
#else
  rewriteEntry("X-GNOME-Autostart-enabled=true", "X-GNOME-Autostart-enabled=false");
  EXPECT_FALSE(start.isOn());
  // The enabled key is gone after this, so Hidden=true alone has to count as off.
  rewriteEntry("X-GNOME-Autostart-enabled=false", "Hidden=true");
  EXPECT_FALSE(start.isOn());
#endif
  // Turning it on here means on.
  start.setOn(true);
  EXPECT_TRUE(start.isOn());
}

TEST_F(LoginStartTest, AnEntryForAnotherPathIsMendedToThisProgram) {
  LoginStart old(QStringLiteral("/usr/local/bin/aerolux"));
  old.setOn(true);
  LoginStart start(kProgram);
  // isOn() does not look at the path; only mend() compares the command with this program.
  EXPECT_TRUE(start.isOn());
  EXPECT_TRUE(start.mend());
  EXPECT_EQ(start.command(), kCommand);
  EXPECT_FALSE(start.mend());
  // An entry that is off is left off.
  start.setOn(false);
  EXPECT_FALSE(old.mend());
  EXPECT_FALSE(start.isOn());
}

}  // namespace
}  // namespace aerolux
