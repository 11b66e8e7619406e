#pragma once

#include <QObject>

#include "rule_eval.h"

namespace aerolux {

// The computer's power (on AC or on battery) as the platform reports it, and changes to it as they
// happen: UPower's OnBattery on the system bus on Linux, GetSystemPowerStatus and the power
// broadcasts on Windows. Unknown when there is no battery or no service to ask.
class ComputerPowerWatch : public QObject {
  Q_OBJECT

 public:
  explicit ComputerPowerWatch(QObject* parent = nullptr);
  ~ComputerPowerWatch() override;

  ComputerPower power() const { return power_; }

 signals:
  void changed(aerolux::ComputerPower power);

 protected:
  void setPower(ComputerPower power);

 private:
  ComputerPower power_ = ComputerPower::Unknown;
  struct Platform;
  Platform* platform_ = nullptr;
};

// Tells when the computer wakes from sleep (logind's PrepareForSleep(false) on Linux, the resume
// broadcast on Windows), so that the rules read the clock again at once.
class SleepWatch : public QObject {
  Q_OBJECT

 public:
  explicit SleepWatch(QObject* parent = nullptr);
  ~SleepWatch() override;

 signals:
  void resumed();

 private:
  struct Platform;
  Platform* platform_ = nullptr;
};

}  // namespace aerolux
