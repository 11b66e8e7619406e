#pragma once

#include <QByteArray>
#include <QString>

#include "curve_file.h"
#include "profile.h"

namespace aerolux {

// Profile files refuse a value as curve files do: naming the file, the field and the value.
using ProfileFileError = CurveFileError;

inline constexpr char kProfileNameField[] = "name";
inline constexpr char kProfileGearField[] = "gear";
inline constexpr char kProfilePwmField[] = "pwm";
inline constexpr char kProfileCurveField[] = "curve";

// A profile is a few hundred bytes; a file far larger is not one.
inline constexpr qint64 kMaxProfileFileSize = 64 * 1024;

// Throws ProfileFileError for a profile that a file could not hold: a name that is refused, a
// gear or PWM value out of range, a curve out of range, or a profile that runs the curve without
// one.
void checkProfile(const Profile& profile, const QString& file = {});

// Reads a profile file's text (docs/profile-file.md); `file` names it in errors.
Profile parseProfileFile(const QByteArray& text, const QString& file);
Profile readProfileFile(const QString& path);

// The file's text: the known fields in a fixed order, then the unknown ones by name. Throws for a
// profile that checkProfile refuses.
QByteArray profileFileText(const Profile& profile);
// Writes the file in one piece (a crash leaves the old file or the new one, never half of one).
void writeProfileFile(const QString& path, const Profile& profile);

// A curve file taken in as a profile of its own: it runs that curve.
Profile profileFromCurve(const CurveFile& curve, const QString& name);

}  // namespace aerolux
