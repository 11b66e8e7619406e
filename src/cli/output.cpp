#include "output.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "standard_streams.h"

namespace aerolux::cli::output {
namespace {

bool closed = false;
int failedWith = 0;  // errno of the failed write; 0 also when the reader went away

// Where the last whole record of standard output ends, when it is a regular file; -1 otherwise
// (a pipe, a terminal, a device), or before the first write.
off_t wholeRecordsEnd = -1;
bool positionKnown = false;

bool writeAll(int fd, const QByteArray& bytes, int* failure) {
  const char* data = bytes.constData();
  qsizetype left = bytes.size();
  while (left > 0) {
    const ssize_t written = ::write(fd, data, size_t(left));
    if (written < 0) {
      if (errno == EINTR) continue;
      if (failure) *failure = errno;
      return false;
    }
    data += written;
    left -= written;
  }
  return true;
}

bool isRegularFile(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

// Readers of a file take a cut record for a whole one with odd values, so the file goes back to
// the end of its last whole record. Only a regular file can; the position is where our writes
// went (also with O_APPEND, where it is the end of the file after each write).
void cutPartialRecord() {
  if (wholeRecordsEnd < 0 || !isRegularFile(STDOUT_FILENO)) return;
  const off_t now = ::lseek(STDOUT_FILENO, 0, SEEK_CUR);
  if (now > wholeRecordsEnd && ::ftruncate(STDOUT_FILENO, wholeRecordsEnd) == 0) {
    ::lseek(STDOUT_FILENO, wholeRecordsEnd, SEEK_SET);
  }
}

}  // namespace

bool write(const QByteArray& bytes) {
  if (closed) return false;
  if (!positionKnown) {
    positionKnown = true;
    if (isRegularFile(STDOUT_FILENO)) wholeRecordsEnd = ::lseek(STDOUT_FILENO, 0, SEEK_CUR);
  }
  // SIGPIPE is ignored (prepareStandardStreams), so a closed pipe shows as a failed write here.
  int failure = 0;
  if (!writeAll(STDOUT_FILENO, bytes, &failure)) {
    closed = true;
    if (!readerWentAway(failure)) {
      failedWith = failure;
      cutPartialRecord();
    }
    return false;
  }
  if (wholeRecordsEnd >= 0) wholeRecordsEnd = ::lseek(STDOUT_FILENO, 0, SEEK_CUR);
  return true;
}

bool line(const QString& text) { return write(text.toUtf8() + '\n'); }

bool isClosed() { return closed; }

QString writeFailure() {
  return failedWith == 0 ? QString() : QString::fromLocal8Bit(::strerror(failedWith));
}

void error(const QString& message) {
  writeAll(STDERR_FILENO, "aeroluxctl: " + message.toUtf8() + '\n', nullptr);
}

void note(const QString& text) { writeAll(STDERR_FILENO, text.toUtf8() + '\n', nullptr); }

}  // namespace aerolux::cli::output
