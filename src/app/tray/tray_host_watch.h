#pragma once

#include <QObject>
#include <memory>

namespace aerolux {

// Tells when the desktop has a place for the tray icon. Qt decides once per process, at its first
// tray call, whether it speaks StatusNotifierItem, and never looks again; a panel that starts after
// the console (as at login) would then never show the icon. So nothing of Qt's tray is touched
// until this says that a host is there.
// - Linux: a StatusNotifierWatcher on the session bus with a host registered, followed over D-Bus
//   without a blocking call, for as long as it takes.
// - Windows: the notification area is always there.
class TrayHostWatch : public QObject {
  Q_OBJECT

 public:
  explicit TrayHostWatch(QObject* parent = nullptr);
  ~TrayHostWatch() override;

  bool hostPresent() const { return present_; }

 signals:
  // Once, when a host is first seen (at once, queued, where one is always there).
  void hostAppeared();

 private slots:
  // The watcher's StatusNotifierHostRegistered.
  void found();

 private:
  void ask();

  struct Bus;
  std::unique_ptr<Bus> bus_;
  bool present_ = false;
};

}  // namespace aerolux
