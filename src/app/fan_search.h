#pragma once

#include <QObject>
#include <QString>
#include <memory>

#include "discovery.h"

namespace aerolux {

// Looks for a fan that went away (unplugged) until it is back: the device scan and identification
// of the device dialog, every two seconds, only while waiting and not paused. The fan is known by
// the serial in its telemetry, not by its path, which changes when it comes back. Identification
// closes its own handle before `found`, so the page opens the one handle it streams from.
class FanSearch : public QObject {
  Q_OBJECT

 public:
  explicit FanSearch(QObject* parent = nullptr);
  ~FanSearch() override;

  void start(const QString& serial);
  void stop();
  // While the device dialog is open the dialog scans; this one stands still.
  void setPaused(bool paused);

  bool isWaiting() const { return !serial_.isEmpty(); }
  bool isScanning() const { return bool(discovery_); }
  const QString& serial() const { return serial_; }

 signals:
  void found(aerolux::DeviceEntry entry);

 private:
  void update();
  void check();

  QString serial_;
  bool paused_ = false;
  std::unique_ptr<Discovery> discovery_;
};

}  // namespace aerolux
