#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <memory>
#include <optional>

#include "access_help.h"
#include "device_handle.h"
#include "steady_wait.h"

namespace aerolux {

// One identified device of the selection list. A fan has no firmware text.
struct DeviceEntry {
  DeviceHandle device;  // closed once identified; whoever takes it opens it again
  QString sn;
  std::optional<QString> fw;

  bool isFan() const;
};

// A device the scan found but could not open, with why.
struct UnopenedDevice {
  DeviceHandle device;  // of the scan that last tried it
  OpenFailure failure;
};

// Product strings the discovery knows: the fan, and the meters by the maker's mark.
bool isFanProduct(const QString& product);
bool isMeterProduct(const QString& product);

class IdentifyAttempt;

// Finds and identifies devices while the device dialog is open: a scan every two seconds (the
// first two seconds after start), fans by the serial in their telemetry, meters by their answers
// to the firmware and serial queries. Each identification opens a handle of its own and closes it
// when done, so a device the main window holds open is never touched.
//
// At most one identification runs per device path. It runs until it has its answers, its open
// fails, or two scan periods have passed; a device it did not identify gets a new attempt at the
// next scan after that. Every running attempt is ended when the discovery is destroyed.
//
// A device that cannot be opened is reported (unhandled-error handler, unless OpenFailures::Kept)
// once in the discovery's life and tried again quietly at every scan; it is listed in unopened()
// with the reason until an attempt identifies it or gives up on it. An open that succeeds is not
// enough: Windows opens a device that another program holds and refuses its first read. A scan that
// fails (hidapi missing) is reported once per distinct message.
class Discovery : public QObject {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kScanPeriod{2000};
  static constexpr int kMeterQueryDelayMs = 1000;
  static constexpr int kAttemptLimitMs = int(2 * kScanPeriod.count());

  enum class Scanning {
    Periodic,   // a scan every kScanPeriod, the first one period after start (the dialog)
    OnRequest,  // only when scanNow() is called (a one-shot listing from the command line)
  };

  enum class OpenFailures {
    Reported,  // each device's first failed open also goes to the unhandled-error handler
    Kept,      // only unopened() and changed() tell; the owner reports them as it sees fit, and a
               // meter's query that could not be written ends its attempt (whyUnidentified())
  };

  explicit Discovery(QObject* parent = nullptr, Scanning scanning = Scanning::Periodic,
                     OpenFailures openFailures = OpenFailures::Reported);
  ~Discovery() override;

  // In the order in which identifications completed.
  const QList<DeviceEntry>& entries() const { return entries_; }
  // Devices of the latest scan that failed to open and have not been identified or given up on
  // since, in the order they first failed.
  const QList<UnopenedDevice>& unopened() const { return unopened_; }
  // Devices of the latest scan whose latest attempt ended without identifying them (no known
  // product string, no answer in time).
  const QList<DeviceHandle>& unidentified() const { return unidentified_; }
  // Why the latest attempt at an unidentified device ended, where more is known than that its
  // time ran out (with OpenFailures::Kept: a meter's query could not be written); empty otherwise.
  QString whyUnidentified(const DeviceHandle& device) const {
    return whyUnidentified_.value(device.path());
  }
  // Every device the latest completed scan listed, identified or not.
  const QList<DeviceHandle>& listed() const { return listed_; }
  int runningAttempts() const { return int(attempts_.size()); }

  // How many scans have completed their enumeration, and the failure of the latest scan if it
  // failed.
  int completedScans() const { return completedScans_; }
  const std::optional<QString>& scanError() const { return scanError_; }
  // The latest completed scan found no fan and no meter.
  bool foundNothing() const { return completedScans_ > 0 && !scanError_ && !foundKnown_; }

  // Scans at once; with periodic scanning the next scan follows one full period later. Completes
  // when the enumeration has been handled and the identifications started, or fails with the
  // enumeration's failure (which is then the caller's to report).
  QCoro::Task<> scanNow();

  // True when no scan is running and every identification started so far has ended (identified,
  // failed to open, or given up after its time).
  bool isSettled() const { return scansRunning_ == 0 && attempts_.isEmpty(); }
  // Completes when isSettled() next holds (at once if it holds now).
  QCoro::Task<> untilSettled();

 signals:
  // The lists may have changed; redraw.
  void changed();
  // Every identification started so far has ended, and no scan is running.
  void settled();

 private:
  friend class IdentifyAttempt;
  void periodicScan();
  QCoro::Task<> runScan(bool reportFailure);
  void startAttempt(const DeviceHandle& device);
  void complete(IdentifyAttempt* attempt, DeviceEntry entry);
  void openFailed(IdentifyAttempt* attempt, const OpenFailure& failure);
  void gaveUp(IdentifyAttempt* attempt, const QString& why = {});
  // Ends and forgets the attempt; it is destroyed in a later loop step, since this may run inside
  // one of its own callbacks.
  void retire(IdentifyAttempt* attempt);
  void checkSettled();
  bool isListed(const DeviceHandle& device) const;

  QList<DeviceEntry> entries_;
  QList<UnopenedDevice> unopened_;
  QList<DeviceHandle> unidentified_;
  QHash<QByteArray, QString> whyUnidentified_;
  QList<DeviceHandle> listed_;
  QSet<QByteArray> reportedUnopened_;
  QSet<QString> reportedScanErrors_;
  std::optional<QString> scanError_;
  int completedScans_ = 0;
  int scansRunning_ = 0;
  bool foundKnown_ = false;
  OpenFailures openFailures_;
  SteadyTimer scanTimer_;  // single-shot, started again at every periodic scan
  QHash<QByteArray, std::shared_ptr<IdentifyAttempt>> attempts_;
};

}  // namespace aerolux
