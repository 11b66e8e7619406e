#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "apply_outcome.h"
#include "device_handle.h"
#include "profile.h"

namespace aerolux {

class HomeStore;

// Applies profiles to the page's fan through the page's own send path, so that every command is
// in the send log and the screens show the result: the known GSETn values, then the curve upload
// (the Curve page then shows that curve), then the gear, without "GEAR=0," whatever Safely Ctrl
// says (it would leave the fan without the profile's gear). Then it waits for the fan's telemetry
// to show the profile, reading telemetry itself when "Current Data" is off.
//
// Each GSETn, the whole upload and the gear are units. A second apply while one runs stops the
// first at its next unit boundary, and the latest wins.
//
// The end of the run (endWaits) stops an apply where it is, with no finished(): the window that
// would tell it is gone, and the fan is being released.
class ProfileApplier : public QObject {
  Q_OBJECT

 public:
  explicit ProfileApplier(HomeStore* store, QObject* parent = nullptr);
  ~ProfileApplier() override;

  // `fanHoldsCurve`: leave out the upload (an automatic switch to a curve the fan already holds).
  // Returns the apply's number, which ended() names.
  int apply(Profile profile, bool fanHoldsCurve = false);
  // The apply that runs stops at its next unit boundary, as it would for a later apply.
  void stop() { ++generation_; }
  bool running() const { return running_ > 0; }
  // Whether a unit's commands are being written now.
  bool inUnit() const { return inUnit_; }
  // Completes once no unit is being written: a change by hand during an apply waits for the unit
  // in flight, then goes between two units.
  QCoro::Task<> unitBoundary();
  // A change by hand was made: the apply running now stops at its next unit boundary (or ends its
  // check of telemetry), ending Superseded with kStoppedByHand as the reason.
  void stopForHand();
  static const QString kStoppedByHand;

 signals:
  void started(const QString& profile);
  void finished(const QString& profile, const aerolux::ApplyOutcome& outcome);
  // The same for the apply of that number, with the lines its commands added to the send log.
  void ended(int apply, const QString& profile, const aerolux::ApplyOutcome& outcome,
             const QStringList& log);
  // A unit ended (its last command written or failed).
  void unitEnded();
  void handStopped();

 private:
  QCoro::Task<> run(int generation, Profile profile, bool fanHoldsCurve);
  QCoro::Task<> runUnits(int generation, Profile profile, bool fanHoldsCurve);
  QCoro::Task<bool> telemetryShows(QPointer<HomeStore> store, Profile profile);

  HomeStore* store_;
  int generation_ = 0;
  int running_ = 0;
  // The apply that a change by hand stopped; 0 for none.
  int stoppedByHand_ = 0;
  bool inUnit_ = false;
};

}  // namespace aerolux
