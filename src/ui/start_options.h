#pragma once

#include <QGroupBox>
#include <QString>
#include <QStringList>

class QCheckBox;
class QComboBox;

namespace aerolux {

// What the console does when it starts: open the fan used last, and the profile it applies once
// that fan is open (empty for none); whether the desktop starts it at login, and whether closing
// the window leaves it running in the tray.
struct StartOptions {
  bool openLastFan = true;
  QString profile{};
  bool startAtLogin = false;
  bool keepRunning = true;

  friend bool operator==(const StartOptions&, const StartOptions&) = default;
};

// The "At start" group of the profiles sheet. It shows the options it is given and tells each
// choice of the user as the whole new options; it keeps nothing itself. A start profile that no
// profile answers to any more stays chosen and is shown as missing, so that the user sees why
// nothing is applied rather than finding the choice gone.
class StartOptionsGroup : public QGroupBox {
  Q_OBJECT

 public:
  explicit StartOptionsGroup(QWidget* parent = nullptr);

  // `profiles`: the names of the profiles that can be applied, in the order to list them.
  // `trayShown`: a tray shows the console; without one, closing the window ends the run whatever
  // "Keep running" says, so that box is disabled.
  void render(const StartOptions& options, const QStringList& profiles, bool trayShown);

  QCheckBox& openLastFanBox() { return *openLastFan_; }
  QComboBox& profileBox() { return *profile_; }
  QCheckBox& startAtLoginBox() { return *startAtLogin_; }
  QCheckBox& keepRunningBox() { return *keepRunning_; }

 signals:
  void edited(const StartOptions& options);

 private:
  StartOptions options_;
  QCheckBox* openLastFan_;
  QComboBox* profile_;
  QCheckBox* startAtLogin_;
  QCheckBox* keepRunning_;
};

}  // namespace aerolux
