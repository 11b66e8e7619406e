#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <stdexcept>
#include <vector>

namespace aerolux {

// A value the fan does not accept. The builders below throw it before a command exists, so that
// nothing is logged or sent; it is the caller's usage error, never the device's.
class FanCommandRefused : public std::invalid_argument {
 public:
  explicit FanCommandRefused(const QString& message)
      : std::invalid_argument(message.toStdString()), message_(message) {}
  const QString& message() const { return message_; }

 private:
  QString message_;
};

struct CurveHeader;
struct CurveSamples;

// One command of the fan, KEY=value, written as one report. Only the builders below make one, so a
// command that exists is one the fan accepts.
class FanCommand {
 public:
  const QString& key() const { return key_; }
  int value() const { return value_; }
  // "KEY=value," and, with safe control, "GEAR=0," after it: the characters of the report.
  QString text(bool safelyCtrl) const;

  friend bool operator==(const FanCommand&, const FanCommand&) = default;

 private:
  FanCommand(QString key, int value) : key_(std::move(key)), value_(value) {}

  QString key_;
  int value_;

  friend FanCommand selectGear(int gear);
  friend FanCommand setGearPwm(int gear, int pwm);
  friend FanCommand restoreGears();
  friend FanCommand restoreCurve();
  friend CurveHeader curveHeader(int pointsPerGroup, int cycleSeconds);
  friend CurveSamples curveSamples(const CurveHeader& header, const QList<double>& points);
};

// GEAR: gear 1 to 4, or 0 for none (the fan then plays its natural-wind curve).
FanCommand selectGear(int gear);
// GSETn: the PWM duty (percent) of gear n, 1 to 4.
FanCommand setGearPwm(int gear, int pwm);
// The key that setGearPwm writes for each gear, gear 1 first.
QStringList gearPwmKeys();
// GCLR: every gear's PWM back to the fan's default.
FanCommand restoreGears();
// WIND_CLR: the fan's own natural-wind curve back.
FanCommand restoreCurve();

// The first half of a curve upload, from the values read when it starts: how many samples follow
// (WIND_SUM) and the cycle (WIND_TIM). The samples are expanded with the same points per group, so
// the count the fan is told is the count it gets whatever the settings do meanwhile.
struct CurveHeader {
  int pointsPerGroup;
  FanCommand sampleCount;
  FanCommand cycle;
};
CurveHeader curveHeader(int pointsPerGroup, int cycleSeconds);

// The second half: the expanded curve, one WIND_IDX per sample in index order, then WIND_SAVE.
struct CurveSamples {
  std::vector<double> values;
  std::vector<FanCommand> indices;
  FanCommand save;
};
CurveSamples curveSamples(const CurveHeader& header, const QList<double>& points);

// The closed curve through the points, `pointsPerGroup` linear steps from each point towards the
// next (the last point runs back towards the first).
std::vector<double> expandCurve(const QList<double>& points, int pointsPerGroup);

// "[40.0, 41.666666666666664, ...]": the console line of an upload.
QString curveConsoleLine(const std::vector<double>& samples);

}  // namespace aerolux
