#pragma once

#include <QString>

namespace aerolux {

// Starting the console at login, as the platform keeps it, read back from there every time so
// that the setting shows what is really in place:
// - Linux: an XDG autostart entry, ~/.config/autostart/aerolux.desktop, whose Exec is this
//   program's absolute path with --background. An entry with Hidden=true or
//   X-GNOME-Autostart-enabled=false (a desktop's own switch) counts as off.
// - Windows: the value "aerolux" under HKCU\Software\Microsoft\Windows\CurrentVersion\Run. A value
//   that Task Manager's startup tab disabled (StartupApproved\Run) counts as off.
class LoginStart {
 public:
  // `program` is the absolute path of the console's executable.
  explicit LoginStart(QString program);

  bool isOn() const;
  // Writes or removes the entry. Throws std::runtime_error saying why it could not.
  void setOn(bool on);
  // An entry that is on but starts another path (the program moved, an older install) is made to
  // start this one. True when it wrote.
  bool mend();

  // The command line the entry holds, for tests and the settings' tooltip.
  QString command() const;

 private:
  QString program_;
};

}  // namespace aerolux
