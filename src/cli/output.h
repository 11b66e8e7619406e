#pragma once

#include <QByteArray>
#include <QString>

namespace aerolux::cli {

// Standard output and standard error, written straight to their file descriptors: every line is
// out of the process when the call returns, so a pipe never waits for a buffer, and a line is
// never split between two writes of ours.
namespace output {

// Writes `bytes` to standard output. False once the reader has gone (a closed pipe): the caller
// then ends quietly; nothing more is written.
bool write(const QByteArray& bytes);
// The text and a line feed, UTF-8.
bool line(const QString& text);
bool isClosed();

// "aeroluxctl: " + message, on standard error.
void error(const QString& message);
// A line on standard error as it is (the send log of --verbose).
void note(const QString& text);

}  // namespace output
}  // namespace aerolux::cli
