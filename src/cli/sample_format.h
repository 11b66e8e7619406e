#pragma once

#include <QByteArray>
#include <QString>

#include "command.h"
#include "telemetry_tap.h"

namespace aerolux::cli {

// A JSON value for a text of the fan: the text itself as a JSON number when it is a number by
// telemetryNumber ("5.01", "-0.5", "2"; leading zeros, which JSON does not write, left out),
// otherwise a JSON string. Nothing is trimmed or rounded.
QByteArray jsonValue(const QString& text);
QByteArray jsonString(const QString& text);

// What comes before the first sample in `format` (the CSV header), possibly nothing.
QByteArray sampleHeader(Format format);
// One sample in `format`, ending with its line end.
QByteArray sampleLine(Format format, const TimedSample& sample);

}  // namespace aerolux::cli
