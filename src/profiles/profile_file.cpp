/*
 * Converts between a profile file's JSON text and a Profile, with checkProfile guarding both
 * directions. Reading takes the text to a JSON object, looks at the version, fills the Profile
 * field by field and checks the whole last; writing checks first, builds the text by hand and only
 * then opens the file. Fields the reader does not know travel in otherFields, one set for the
 * profile and one for its curve, and are written back while there is room.
 */
#include "profile_file.h"

#include <QJsonArray>
#include <QSaveFile>

#include "json_fields.h"
#include "profile_name.h"

namespace aerolux {
namespace {

const QString kWhat = QStringLiteral("a profile");

// Reading and writing share this list. A new field must be added here too, or the reader would
// also put it in otherFields and the file would get it twice.
bool isKnownField(const QString& name) {
  for (const char* known : {kCurveVersionField, kProfileNameField, kProfileGearField,
                            kProfilePwmField, kProfileCurveField}) {
    if (name == QLatin1String(known)) return true;
  }
  return false;
}

bool isKnownCurveField(const QString& name) {
  return name == QLatin1String(kCurvePointsField) || name == QLatin1String(kCurveCycleField) ||
         name == QLatin1String(kCurveGroupField);
}

QString gearRange() { return toRangeText(FanLimits::kGears); }

// The range starts at kNoGear rather than gear 1, so that a profile that runs the curve can be
// read.
int readGear(const QJsonObject& object, const QString& file) {
  return wholeJsonField(object, QLatin1String(kProfileGearField),
                        {FanLimits::kNoGear, FanLimits::kGears.max}, file);
}

void readPwm(const QJsonObject& object, const QString& file, Profile& profile) {
  const QString field = QLatin1String(kProfilePwmField);
  const QJsonValue value = object.value(field);
  // A file without this field leaves every gear unset, which is not an error.
  if (value.isUndefined()) return;
  if (!value.isObject()) {
    throw ProfileFileError(file, field,
                           QStringLiteral("%1 is not an object of gears (\"1\" to \"%2\")")
                               .arg(jsonValueText(value))
                               .arg(FanLimits::kGears.max));
  }
  const QJsonObject gears = value.toObject();
  for (auto entry = gears.begin(); entry != gears.end(); ++entry) {
    bool isNumber = false;
    const int gear = entry.key().toInt(&isNumber);
    // "1", not "01" or " 1": one spelling per gear, so that no two keys name the same gear.
    if (!isNumber || QString::number(gear) != entry.key() || !FanLimits::kGears.contains(gear)) {
      // The key "07" reads as 7 but is spelled "7", so it is refused, and the error names the
      // field "pwm.07".
      throw ProfileFileError(file, field + u'.' + entry.key(),
                             QStringLiteral("not a gear (%1)").arg(gearRange()));
    }
    // Gear 1 goes to index 0; the test above has already kept the index inside the array.
    profile.gearPwm[gear - 1] =
        wholeJsonField(gears, entry.key(), FanLimits::kPwm, file, field + u'.');
  }
}

void readCurve(const QJsonObject& object, const QString& file, Profile& profile) {
  const QString field = QLatin1String(kProfileCurveField);
  const QJsonValue value = object.value(field);
  if (value.isUndefined()) return;
  if (!value.isObject()) {
    throw ProfileFileError(
        file, field,
        QStringLiteral("%1 is not a curve (an object of points, cycle_seconds and "
                       "points_per_group)")
            .arg(jsonValueText(value)));
  }
  const QJsonObject fields = value.toObject();
  CurveFile curve = readCurveFields(fields, file, field + u'.');
  // The known curve fields are skipped here because profileFileText writes them itself.
  for (auto entry = fields.begin(); entry != fields.end(); ++entry) {
    if (!isKnownCurveField(entry.key())) curve.otherFields.insert(entry.key(), entry.value());
  }
  profile.curve = std::move(curve);
}

// The unknown fields of `fields` after `text`, each as `indent` "name": value, by name; one that
// would not read back as it was, or would make the file too large, is left out.
void appendOtherFields(QByteArray& text, const QJsonObject& fields, bool (*known)(const QString&),
                       QByteArrayView separator, qsizetype room) {
  for (auto field = fields.begin(); field != fields.end(); ++field) {
    if (known(field.key())) continue;
    const QByteArray name = oneLineJson(field.key());
    const QByteArray value = oneLineJson(field.value());
    // An empty text for the name or the value marks a field that cannot be written; adding it
    // would break the JSON.
    if (name.isEmpty() || value.isEmpty()) continue;
    const QByteArray item = separator.toByteArray() + name + ": " + value;
    // Goes on instead of stopping, since a later, smaller field may still fit: with 10 bytes left,
    // an item of 20 is dropped and a following one of 8 is written.
    if (text.size() + item.size() > room) continue;
    text += item;
  }
}

}  // namespace

// Throws at the first problem found, in the order name, gear, PWM, curve. A curve is checked even
// when the profile runs a gear, because it is saved all the same.
void checkProfile(const Profile& profile, const QString& file) {
  const QString problem = profileNameProblem(profile.name);
  if (!problem.isEmpty()) {
    throw ProfileFileError(file, QLatin1String(kProfileNameField), problem);
  }
  if (profile.gear != FanLimits::kNoGear && !FanLimits::kGears.contains(profile.gear)) {
    throw ProfileFileError(file, QLatin1String(kProfileGearField),
                           wholeRangeProblem(QString::number(profile.gear),
                                             {FanLimits::kNoGear, FanLimits::kGears.max}));
  }
  for (int gear = FanLimits::kGears.min; gear <= FanLimits::kGears.max; ++gear) {
    const std::optional<int>& pwm = profile.gearPwm[gear - 1];
    if (pwm && !FanLimits::kPwm.contains(*pwm)) {
      throw ProfileFileError(file, QStringLiteral("%1.%2").arg(kProfilePwmField).arg(gear),
                             wholeRangeProblem(QString::number(*pwm), FanLimits::kPwm));
    }
  }
  if (profile.curve) {
    // checkCurve knows nothing of the profile around the curve, so its error is thrown again with
    // this file's name and with "curve." before the field.
    try {
      checkCurve(*profile.curve);
    } catch (const CurveFileError& error) {
      throw ProfileFileError(file, QLatin1String(kProfileCurveField) + u'.' + error.field(),
                             error.problem());
    }
  } else if (profile.runsCurve()) {
    throw ProfileFileError(file, QLatin1String(kProfileCurveField),
                           QStringLiteral("missing (a profile of gear 0 runs the curve)"));
  }
}

Profile parseProfileFile(const QByteArray& text, const QString& file) {
  const QJsonObject object = jsonFileObject(text, file, kWhat);
  checkJsonVersion(object, Profile::kVersion, file);
  Profile profile;
  const QString nameField = QLatin1String(kProfileNameField);
  const QJsonValue name = object.value(nameField);
  if (name.isUndefined()) throw ProfileFileError(file, nameField, QStringLiteral("missing"));
  if (!name.isString()) {
    throw ProfileFileError(file, nameField,
                           QStringLiteral("%1 is not a text").arg(jsonValueText(name)));
  }
  // Trimmed before the check, so " Night " is kept as "Night" and a name of spaces alone is
  // refused as empty.
  profile.name = profileName(name.toString());
  profile.gear = readGear(object, file);
  readPwm(object, file, profile);
  readCurve(object, file, profile);
  for (auto field = object.begin(); field != object.end(); ++field) {
    if (!isKnownField(field.key())) profile.otherFields.insert(field.key(), field.value());
  }
  // Comes after all the fields are read, as gear 0 is only valid together with a curve.
  checkProfile(profile, file);
  return profile;
}

Profile readProfileFile(const QString& path) {
  return parseProfileFile(readSmallFile(path, kMaxProfileFileSize, kWhat), path);
}

QByteArray profileFileText(const Profile& profile) {
  checkProfile(profile);
  QByteArray text =
      "{\n  \"" + QByteArray(kCurveVersionField) + "\": " + QByteArray::number(Profile::kVersion);
  text += ",\n  \"" + QByteArray(kProfileNameField) + "\": " + oneLineJson(profile.name);
  text += ",\n  \"" + QByteArray(kProfileGearField) + "\": " + QByteArray::number(profile.gear);
  // Gathered apart from the text so that a profile that sets no gear writes no "pwm" field. With
  // gears 1 and 2 both at 45 it becomes "1": 45, "2": 45.
  QByteArray pwm;
  for (int gear = FanLimits::kGears.min; gear <= FanLimits::kGears.max; ++gear) {
    const std::optional<int>& value = profile.gearPwm[gear - 1];
    if (!value) continue;
    if (!pwm.isEmpty()) pwm += ", ";
    pwm += '"' + QByteArray::number(gear) + "\": " + QByteArray::number(*value);
  }
  if (!pwm.isEmpty()) text += ",\n  \"" + QByteArray(kProfilePwmField) + "\": {" + pwm + '}';
  // These 3 bytes are held back from the limit: room is 65536 - 3 - 1 = 65532.
  const QByteArray end = "\n}\n";
  // The known fields fit whatever the other fields hold; those are left out once room runs out.
  const qsizetype room = kMaxProfileFileSize - end.size() - 1;
  if (profile.curve) {
    const CurveFile& curve = *profile.curve;
    text += ",\n  \"" + QByteArray(kProfileCurveField) + "\": {\"" + kCurvePointsField +
            "\": " + curvePointsJson(curve.points) + ", \"" + kCurveCycleField +
            "\": " + QByteArray::number(curve.cycleSeconds) + ", \"" + kCurveGroupField +
            "\": " + QByteArray::number(curve.pointsPerGroup);
    // One byte less than room, for the brace that closes the curve. The curve's unknown fields are
    // added first, so large ones can leave no space for the profile's own.
    appendOtherFields(text, curve.otherFields, isKnownCurveField, ", ", room - 1);
    text += '}';
  }
  appendOtherFields(text, profile.otherFields, isKnownField, ",\n  ", room);
  return text + end;
}

void writeProfileFile(const QString& path, const Profile& profile) {
  // Built before the file is opened, so a profile that is refused leaves the file on disk
  // untouched.
  const QByteArray text = profileFileText(profile);
  QSaveFile output(path);
  // The order matters: after a short write commit() is not reached, and QSaveFile then drops its
  // temporary file and leaves the old one in place.
  if (!output.open(QIODevice::WriteOnly) || output.write(text) != text.size() || !output.commit()) {
    throw ProfileFileError(path, {},
                           QStringLiteral("cannot be written (%1)").arg(output.errorString()));
  }
}

Profile profileFromCurve(const CurveFile& curve, const QString& name) {
  Profile profile;
  profile.name = profileName(name);
  profile.gear = FanLimits::kNoGear;
  CurveFile kept = curve;
  // Unknown fields of the curve file are dropped; otherwise they would be saved inside the
  // profile's curve.
  kept.otherFields = {};
  profile.curve = std::move(kept);
  checkProfile(profile);
  return profile;
}

}  // namespace aerolux
