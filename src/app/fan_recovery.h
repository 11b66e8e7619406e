#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <optional>

#include "access_help.h"
#include "device_handle.h"
#include "discovery.h"

namespace aerolux {

class FanSearch;
class HomeStore;

// The device side of losing the chosen fan and getting it back, on the main page's store. When
// the fan goes (its telemetry stream fails, or a failed write finds it no longer listed), or the
// chosen fan cannot be opened for its telemetry, the feed stops, the dead handle is closed at once
// (the kernel keeps its node while it is open), the state says it waits and why, and FanSearch
// looks for the same serial; the reason shown follows what the latest look found (gone, or there
// but refused). When that finds the fan, any other old handle is closed, the state holds the handle
// found, telemetry goes on from it (or the handle is just opened when telemetry is off) and the
// status says for a few seconds that the fan is back. The log, curve, chart and a recording stay
// as they are.
class FanRecovery : public QObject {
  Q_OBJECT

 public:
  explicit FanRecovery(HomeStore* store, QObject* parent = nullptr);
  ~FanRecovery() override;

  // The fan's telemetry failed as `failure` says (no failure: a failed write found it gone).
  void fanLost(const OpenFailure& failure = {});
  // The chosen fan could not be opened for its telemetry, as `failure` says.
  void fanNotOpened(const OpenFailure& failure);
  // After a failed write to `device`: the fan is gone when hidapi no longer lists it.
  QCoro::Task<> checkFanAfterFailedWrite(DeviceHandle device);
  FanSearch& search() { return *search_; }

  // At start: looks for the fan chosen in an earlier run, by its serial. When the search finds it,
  // earlierFanFound hands it over to be opened as a choice in the dialog is; once a look has not
  // found it, the page waits for it as for a lost fan, on `remembered` (a closed handle of how it
  // was listed). A choice in the dialog ends this (choiceMade).
  void lookForEarlierFan(const QString& serial, const DeviceHandle& remembered);
  void choiceMade() { earlierSerial_.clear(); }
  bool looksForEarlierFan() const { return !earlierSerial_.isEmpty(); }

 signals:
  void earlierFanFound(aerolux::DeviceEntry entry);
  // The chosen fan was found again and the page holds it.
  void fanReturned();

 private:
  // Waits for the fan: `refusal` is why it is there but cannot be opened; none when it is gone.
  // While the page already waits, only the reason shown changes.
  void waitForFan(const std::optional<OpenFailure>& refusal);
  void showWhy(const std::optional<OpenFailure>& refusal);
  void fanBack(const DeviceEntry& entry);

  // The earlier run's fan has not been found: the page waits for it, as for a lost one.
  void earlierFanMissing(const std::optional<OpenFailure>& refusal);

  HomeStore* store_;
  FanSearch* search_;
  QString earlierSerial_;
  DeviceHandle earlier_;
};

}  // namespace aerolux
