#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include "curve_file.h"
#include "fan_limits.h"

// The readers of the small JSON files users keep (curve files, profiles) refuse a value the same
// way: naming the file, the field and the value as it was written.
namespace aerolux {

// The value as the file wrote it, short enough for one line of an error message.
QString jsonValueText(const QJsonValue& value);

// "60.5 is not a whole number from 1 to 3600".
QString wholeRangeProblem(const QString& value, WholeRange range);

// A whole number in `range`, required; `field` names it in the error.
int wholeJsonField(const QJsonObject& object, const QString& field, WholeRange range,
                   const QString& file, const QString& prefix = {});

// Refuses an object whose "version" is missing or not `version`: a newer file may have changed
// every other field, so the version is read first.
void checkJsonVersion(const QJsonObject& object, int version, const QString& file);

// The JSON object of a whole file's text; a text that is not one is refused as `what` ("a curve
// file", "a profile").
QJsonObject jsonFileObject(const QByteArray& text, const QString& file, const QString& what);

// The file's text, read whole within `maxSize` bytes; refused as `what` when it is larger.
QByteArray readSmallFile(const QString& path, qint64 maxSize, const QString& what);

// One JSON value on one line, or nothing when that text would not read back as the same value
// (a number JSON cannot hold, such as NaN, which would come back as null).
QByteArray oneLineJson(const QJsonValue& value);

}  // namespace aerolux
