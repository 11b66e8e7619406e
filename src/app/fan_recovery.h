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

 signals:
  // The chosen fan was found again and the page holds it.
  void fanReturned();

 private:
  // Waits for the fan: `refusal` is why it is there but cannot be opened; none when it is gone.
  // While the page already waits, only the reason shown changes.
  void waitForFan(const std::optional<OpenFailure>& refusal);
  void showWhy(const std::optional<OpenFailure>& refusal);
  void fanBack(const DeviceEntry& entry);

  HomeStore* store_;
  FanSearch* search_;
};

}  // namespace aerolux
