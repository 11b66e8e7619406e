#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <stdexcept>

#include "fan_limits.h"

namespace aerolux {

// A natural-wind curve as users keep it in a file (docs/curve-file.md): the ten points, the cycle
// length and the interpolation steps per point, under a format version.
struct CurveFile {
  static constexpr int kVersion = 1;

  QList<double> points;
  int cycleSeconds = FanLimits::kDefaultCycleSeconds;
  int pointsPerGroup = FanLimits::kDefaultPointsPerGroup;
  // The fields of a read file that this version does not know (a user's "comment"), so that
  // writing the curve back keeps them. Never one of the four fields above.
  QJsonObject otherFields{};

  friend bool operator==(const CurveFile&, const CurveFile&) = default;
};

// Whether an upload of `a` leaves the fan holding what an upload of `b` does: the points, the cycle
// and the points per group; the fields that only a file keeps do not reach the fan.
inline bool sameOnTheFan(const CurveFile& a, const CurveFile& b) {
  return a.points == b.points && a.cycleSeconds == b.cycleSeconds &&
         a.pointsPerGroup == b.pointsPerGroup;
}

// A curve that cannot be used, with where the fault lies: the file (empty for values that came
// from elsewhere, such as a command line), the field ("points[3]", "cycle_seconds") and the value
// as it was written. message() reads "rig.json: cycle_seconds: 0 is not a whole number from 1 to
// 3600".
class CurveFileError : public std::runtime_error {
 public:
  CurveFileError(QString file, QString field, QString problem);
  const QString& message() const { return message_; }
  const QString& file() const { return file_; }
  const QString& field() const { return field_; }
  // What is wrong, without the file and the field: "0 is not a whole number from 1 to 3600".
  const QString& problem() const { return problem_; }

 private:
  static QString compose(const QString& file, const QString& field, const QString& problem);
  QString file_;
  QString field_;
  QString problem_;
  QString message_;
};

// Field names of the file, also used to name the faulty value in errors.
inline constexpr char kCurveVersionField[] = "version";
inline constexpr char kCurvePointsField[] = "points";
inline constexpr char kCurveCycleField[] = "cycle_seconds";
inline constexpr char kCurveGroupField[] = "points_per_group";

// Throws CurveFileError naming the first value out of range. `file` only goes into the message.
void checkCurve(const CurveFile& curve, const QString& file = {});

// The curve's points, cycle and points per group from `object`, each named `prefix` + field in
// errors ("curve.points[3]"): a profile holds its curve in the same fields as a curve file.
CurveFile readCurveFields(const QJsonObject& object, const QString& file,
                          const QString& prefix = {});

// Reads a curve file's text; `file` names it in errors. Refuses anything but a JSON object of the
// known version with every field present and in range.
CurveFile parseCurveFile(const QByteArray& text, const QString& file);
// Reads and parses the file at `path`; a file that cannot be read is a CurveFileError too.
CurveFile readCurveFile(const QString& path);

// The points as a JSON list, each in the shortest form that reads back as the same number, with
// `separator` between them: "[40, 55, 47.5]" as the file writes them.
QByteArray curvePointsJson(const QList<double>& points, QByteArrayView separator = ", ");

// The file's text: the four fields, then `otherFields` in the order of their names, each on one
// line. Throws CurveFileError for a curve that checkCurve refuses: the program never writes a file
// it would not read back. An other field that would not read back as it was (or would make the
// file too large to read) is left out; a field of the curve's own name in `otherFields` is never
// written.
QByteArray curveFileText(const CurveFile& curve);
// Writes the file in one piece (a crash leaves the old file or the new one, never half of one).
void writeCurveFile(const QString& path, const CurveFile& curve);

}  // namespace aerolux
