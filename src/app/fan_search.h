#pragma once

#include <QObject>
#include <QString>
#include <memory>

#include "discovery.h"

namespace aerolux {

// Looks for a fan that went away (unplugged, or never opened) until it is back: the device scan
// and identification of the device dialog, every two seconds, only while waiting and not paused.
// The fan is known by the serial in its telemetry, not by its path, which changes when it comes
// back. Identification closes its own handle before `found`, so the page opens the one handle it
// streams from.
//
// Until then every scan also tells why the fan is not found: a device that may be it (listed as
// the fan was, or listed with no strings at all) cannot be opened, or no such device is listed.
class FanSearch : public QObject {
  Q_OBJECT

 public:
  explicit FanSearch(QObject* parent = nullptr);
  ~FanSearch() override;

  // `listedAs` is how the fan was listed when it was chosen; without it only `found` is told.
  void start(const QString& serial, const DeviceInfo& listedAs = {});
  void stop();
  // While the device dialog is open the dialog scans; this one stands still.
  void setPaused(bool paused);

  bool isWaiting() const { return !serial_.isEmpty(); }
  bool isScanning() const { return bool(discovery_); }
  const QString& serial() const { return serial_; }

 signals:
  void found(aerolux::DeviceEntry entry);
  // A device that may be the fan is listed but cannot be opened, as `failure` says.
  void refused(aerolux::OpenFailure failure);
  // The latest scan listed no device that may be the fan.
  void gone();

 private:
  void update();
  void check();
  bool mayBeTheFan(const DeviceInfo& listed) const;

  QString serial_;
  DeviceInfo listedAs_;
  bool paused_ = false;
  std::unique_ptr<Discovery> discovery_;
};

}  // namespace aerolux
