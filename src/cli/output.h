#pragma once

#include <QByteArray>
#include <QString>

namespace aerolux::cli {

// Standard output and standard error, written straight to their file descriptors: every line is
// out of the process when the call returns, so a pipe never waits for a buffer, and a line is
// never split between two writes of ours.
namespace output {

// Writes `bytes`, one whole record (a line, a CSV row, a JSON object), to standard output. False
// once standard output has ended: the caller then stops; nothing more is written.
// - The reader has gone (a closed pipe, `| head`): the quiet end of a run.
// - The write failed (a full disk, /dev/full): writeFailure() says why. A file then ends with the
//   last whole record; the part of the failed one that reached it is cut off.
bool write(const QByteArray& bytes);
// The text and a line feed, UTF-8.
bool line(const QString& text);
bool isClosed();
// Whether writing to standard output failed: not when the reader went away.
bool failed();
// Why, as the line for standard error: "cannot write the output: No space left on device", or
// "standard output is closed" for a program started without one (`>&-`).
QString failureMessage();

// The message as every line of this program reads, in lower case after the name as other tools'
// lines do: "cannot ...", "no permission to open ...".
QString errorText(const QString& message);
// "aeroluxctl: " + errorText(message), on standard error.
void error(const QString& message);
// A line on standard error as it is (the send log of --verbose).
void note(const QString& text);

}  // namespace output
}  // namespace aerolux::cli
