#include "output.h"

#include <errno.h>
#include <unistd.h>

namespace aerolux::cli::output {
namespace {

bool closed = false;

bool writeAll(int fd, const QByteArray& bytes) {
  const char* data = bytes.constData();
  qsizetype left = bytes.size();
  while (left > 0) {
    const ssize_t written = ::write(fd, data, size_t(left));
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    left -= written;
  }
  return true;
}

}  // namespace

bool write(const QByteArray& bytes) {
  if (closed) return false;
  // SIGPIPE is ignored (main), so a closed pipe shows as EPIPE here. Any other failure of
  // standard output ends the output the same way: there is nobody left to tell.
  if (!writeAll(STDOUT_FILENO, bytes)) closed = true;
  return !closed;
}

bool line(const QString& text) { return write(text.toUtf8() + '\n'); }

bool isClosed() { return closed; }

void error(const QString& message) {
  writeAll(STDERR_FILENO, "aeroluxctl: " + message.toUtf8() + '\n');
}

void note(const QString& text) { writeAll(STDERR_FILENO, text.toUtf8() + '\n'); }

}  // namespace aerolux::cli::output
