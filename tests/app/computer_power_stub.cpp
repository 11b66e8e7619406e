// A stand-in for the computer-power watch until its own lands.
#include "computer_power.h"

namespace aerolux {

ComputerPowerWatch::ComputerPowerWatch(QObject* parent) : QObject(parent) {}
ComputerPowerWatch::~ComputerPowerWatch() = default;
void ComputerPowerWatch::setPower(ComputerPower power) {
  power_ = power;
  emit changed(power);
}
SleepWatch::SleepWatch(QObject* parent) : QObject(parent) {}
SleepWatch::~SleepWatch() = default;

}  // namespace aerolux
