#pragma once

#include <QObject>
#include <memory>

namespace aerolux {

class MainApp;

// The window's run ends one way, whatever ends it: its close button, SIGTERM, SIGINT or SIGHUP (a
// logout, kill, Ctrl-C in the terminal that started it), or the end of the session (a logoff or a
// shutdown, which on Windows sends no signal). Each closes the window, which remembers its size
// and place, and then destroys it, so that the page writes a curve edit that is still waiting and
// closes a running recording's file; once, whichever comes first. Then the chosen fan is closed
// and hidapi shut down, once the work still in flight (a send, an upload, a profile's apply) has
// been ended where it stood: the libusb back end gives the fan back to the kernel's driver only
// when its handle is closed, so a fan left open would have no hidraw node for any program until it
// is plugged in again.
class CleanExit : public QObject {
  Q_OBJECT

 public:
  // Owns the window from now on, and catches the signals.
  explicit CleanExit(std::unique_ptr<MainApp> window, QObject* parent = nullptr);
  ~CleanExit() override;

  // The window until the run ended, then null.
  MainApp* window() const { return window_.get(); }

  // The session is about to end: writes what the next start reads, and keeps the window, since the
  // end may still be cancelled.
  void keepForSessionEnd();
  // Closes and destroys the window now, then releases the fan. Later calls do nothing.
  void end();

 private:
  // A signal asked the program to stop: as the close button does, and the loop ends.
  void stopRequested();

  std::unique_ptr<MainApp> window_;
};

}  // namespace aerolux
