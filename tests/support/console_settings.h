#pragma once

// The settings of an `aerolux` console that a test starts, as that console will read them.
//
// On Linux they are an INI file under the XDG_CONFIG_HOME the test gives the console, so each test
// has its own. On Windows they are the registry's HKCU\Software\aerolux\aerolux, which every test
// of the Wine prefix shares: there a test that starts a console holds the CTest lock for them
// (AEROLUX_CONSOLE_SETTINGS_LOCK), and this class empties them when the test begins and again
// when it ends, so that no console sees what an earlier test left (a remembered fan, a profile to
// apply at start).

#include <QSettings>
#include <QString>

namespace aerolux::test {

class ConsoleSettings {
 public:
  // configHome: the XDG_CONFIG_HOME the console is started with.
  explicit ConsoleSettings(const QString& configHome)
#if defined(_WIN32)
      : settings_(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("aerolux"),
                  QStringLiteral("aerolux"))
#else
      : settings_(configHome + QStringLiteral("/aerolux/aerolux.conf"), QSettings::IniFormat)
#endif
  {
    (void)configHome;
    clearShared();
  }
  ~ConsoleSettings() { clearShared(); }
  ConsoleSettings(const ConsoleSettings&) = delete;
  ConsoleSettings& operator=(const ConsoleSettings&) = delete;

  // Written through before it returns: the console is another process.
  void set(const QString& key, const QVariant& value) {
    settings_.setValue(key, value);
    settings_.sync();
  }
  // What the console has written since (it writes on its own way out).
  QVariant get(const QString& key) {
    settings_.sync();
    return settings_.value(key);
  }

 private:
  void clearShared() {
#if defined(_WIN32)
    settings_.clear();
    settings_.sync();
#endif
  }

  QSettings settings_;
};

}  // namespace aerolux::test
