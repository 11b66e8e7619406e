/*
 * Reads a FIFO without blocking the caller; on Windows the same functions do nothing and opening
 * reports failure.
 */
#include "control_fifo.h"

#if defined(_WIN32)

namespace aerolux::sim::fifo {

int openForReading(const std::string&) { return -1; }
void readWaiting(int, std::string&) {}
void close(int) {}

}  // namespace aerolux::sim::fifo

#else

#include <fcntl.h>
#include <unistd.h>

namespace aerolux::sim::fifo {

int openForReading(const std::string& path) {
  // O_NONBLOCK lets the open succeed before there is a writer; O_CLOEXEC keeps the descriptor out
  // of programs the process starts.
  return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

void readWaiting(int fd, std::string& into) {
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) return;  // 0: no writer at the moment; -1: EAGAIN, nothing waiting
    into.append(buffer, size_t(n));
  }
}

void close(int fd) { ::close(fd); }

}  // namespace aerolux::sim::fifo

#endif
