#pragma once

#include <QList>
#include <QString>
#include <vector>

namespace aerolux {

// "KEY=value," plus "GEAR=0," when safe control is on.
QString commandText(const QString& key, int value, bool safelyCtrl);

// The closed curve through the points, `pointsPerGroup` linear steps from each point towards the
// next (the last point runs back towards the first).
std::vector<double> expandCurve(const QList<double>& points, int pointsPerGroup);

// The WIND_IDX value of sample `index`: index * 256 + the value truncated toward zero. The value
// byte is clamped to 0..255 so that an out-of-range value can never spill into the index byte.
int packCurveSample(int index, double value);

// "[40.0, 41.666666666666664, ...]": the console line of an upload.
QString curveConsoleLine(const std::vector<double>& samples);

}  // namespace aerolux
