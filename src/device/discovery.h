#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTimer>
#include <memory>
#include <optional>

#include "device_handle.h"

namespace aerolux {

// One identified device of the selection list. A fan has no firmware text.
struct DeviceEntry {
  DeviceHandle device;  // closed once identified; whoever takes it opens it again
  QString sn;
  std::optional<QString> fw;

  bool isFan() const;
};

class IdentifyAttempt;

// Finds and identifies devices while the device dialog is open: a scan every two seconds (the
// first two seconds after start), fans by the serial in their telemetry, meters by their answers
// to the firmware and serial queries. Each identification opens a handle of its own and closes it
// when done, so a device the main window holds open is never touched.
//
// At most one identification runs per device path. One that has not completed by the next scan
// is ended (subscription cancelled, handle closed) and started afresh, and every running one is
// ended when the discovery is destroyed: a device that never answers costs one handle, not one
// more every scan.
class Discovery : public QObject {
  Q_OBJECT

 public:
  static constexpr int kScanPeriodMs = 2000;
  static constexpr int kMeterQueryDelayMs = 1000;

  explicit Discovery(QObject* parent = nullptr);
  ~Discovery() override;

  // In the order in which identifications completed.
  const QList<DeviceEntry>& entries() const { return entries_; }
  int runningAttempts() const { return int(attempts_.size()); }

 signals:
  // The list may have changed; redraw.
  void changed();

 private:
  friend class IdentifyAttempt;
  void scan();
  QCoro::Task<> runScan();
  void startAttempt(const DeviceHandle& device);
  void endAttempt(const QByteArray& path);
  void complete(IdentifyAttempt* attempt, DeviceEntry entry);
  bool isListed(const DeviceHandle& device) const;

  QList<DeviceEntry> entries_;
  QTimer scanTimer_;
  QHash<QByteArray, std::shared_ptr<IdentifyAttempt>> attempts_;
};

}  // namespace aerolux
