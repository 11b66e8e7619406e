#pragma once

namespace aerolux::cli {

// Sets up standard output and error before anything is written, the same on every platform as
// seen from output.cpp: a closed pipe and a file size limit show as failed writes (the first ends
// the command quietly, the second is reported) instead of signals that end the process; the bytes
// written are the bytes meant (Windows' text mode would turn the CSV's CR LF into CR CR LF).
// A stream the program was started without (`>&-`) is held by /dev/null, so that no file the
// program opens later takes its place.
void prepareStandardStreams();

// Whether the program was started without standard output.
bool standardOutputWasClosed();

// Whether a write to standard output that failed with `error` (errno) failed because the reader
// went away (`| head`). Call it right after the failed write: on Windows, where the C library
// reports a closed pipe as EINVAL, the system's own error code tells.
bool readerWentAway(int error);

}  // namespace aerolux::cli
