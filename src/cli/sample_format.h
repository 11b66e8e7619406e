#pragma once

#include <QByteArray>
#include <QString>

#include "telemetry_frame.h"

namespace aerolux::cli {

// What aeroluxctl prints on standard output.
enum class Format { Human, Json, Csv };

QByteArray jsonString(const QString& text);

// What comes before the first sample in `format` (the CSV header), possibly nothing.
QByteArray sampleHeader(Format format);
// The sample of `frame` (which has one) in `format`, stamped with the time it was read, ending
// with its line end. In JSON a value that is a number by the number rule is the value's text as a
// JSON number ("5.01", "-0.5", "2"; leading zeros, which JSON does not write, left out; nothing
// trimmed or rounded), any other null, so that each key keeps one type for a whole run; an object
// with a null also carries the frame's text as "raw" (TelemetryFrame::rawText), which it otherwise
// leaves out.
QByteArray sampleLine(Format format, const TelemetryFrame& frame);

}  // namespace aerolux::cli
