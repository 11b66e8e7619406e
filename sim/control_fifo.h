#pragma once

#include <string>

namespace aerolux::sim::fifo {

// The FIFO side of the control channel. Windows has no FIFOs in its file system: there a control
// path is always a regular file, and these are never reached.
int openForReading(const std::string& path);  // non-blocking; -1 when it cannot be opened
// Appends what is waiting (nothing when there is no writer or nothing was written).
void readWaiting(int fd, std::string& into);
void close(int fd);

}  // namespace aerolux::sim::fifo
