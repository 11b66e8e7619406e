#include "output.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "standard_streams.h"

namespace aerolux::cli::output {
namespace {

bool closed = false;
bool hasFailed = false;
int failedWith = 0;  // errno of the failed write

// How many bytes of `bytes` reached `fd`: all of them unless a write failed (`failure` says why).
qsizetype writeAll(int fd, const QByteArray& bytes, int* failure) {
  qsizetype done = 0;
  while (done < bytes.size()) {
    const ssize_t written = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
    if (written < 0) {
      if (errno == EINTR) continue;
      if (failure) *failure = errno;
      break;
    }
    done += written;
  }
  return done;
}

bool isRegularFile(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

// Readers of a file take a cut record for a whole one with odd values, so the part of the failed
// record that reached the file is taken back. It is exactly the last `written` bytes before the
// position (also with O_APPEND, where the position is the end of the file after each write):
// nothing else of ours was written in between, so a line on standard error sent to the same file
// (`> f 2>&1`) stays.
void cutPartialRecord(qsizetype written) {
  if (written == 0 || !isRegularFile(STDOUT_FILENO)) return;
  const off_t end = ::lseek(STDOUT_FILENO, 0, SEEK_CUR) - off_t(written);
  if (end >= 0 && ::ftruncate(STDOUT_FILENO, end) == 0) ::lseek(STDOUT_FILENO, end, SEEK_SET);
}

}  // namespace

bool write(const QByteArray& bytes) {
  if (closed) return false;
  if (standardOutputWasClosed()) {
    closed = true;
    hasFailed = true;
    return false;
  }
  // SIGPIPE is ignored (prepareStandardStreams), so a closed pipe shows as a failed write here.
  int failure = 0;
  const qsizetype written = writeAll(STDOUT_FILENO, bytes, &failure);
  if (written == bytes.size()) return true;
  closed = true;
  if (!readerWentAway(failure)) {
    hasFailed = true;
    failedWith = failure;
    cutPartialRecord(written);
  }
  return false;
}

bool line(const QString& text) { return write(text.toUtf8() + '\n'); }

bool isClosed() { return closed; }

bool failed() { return hasFailed; }

QString failureMessage() {
  if (!hasFailed) return {};
  if (standardOutputWasClosed()) return QStringLiteral("standard output is closed");
  return QStringLiteral("cannot write the output: %1")
      .arg(QString::fromLocal8Bit(::strerror(failedWith ? failedWith : EIO)));
}

QString errorText(const QString& message) {
  // A message the device layer words for the window is a sentence ("No permission to ..."); a
  // word in capitals or with digits ("WIND_SUM", a serial) or a path ("C:/...") is a name and
  // stays as it is.
  QString text = message;
  if (text.size() > 1 && text[0].isUpper() && text[1].isLower()) text[0] = text[0].toLower();
  return text;
}

void error(const QString& message) {
  writeAll(STDERR_FILENO, "aeroluxctl: " + errorText(message).toUtf8() + '\n', nullptr);
}

void note(const QString& text) { writeAll(STDERR_FILENO, text.toUtf8() + '\n', nullptr); }

}  // namespace aerolux::cli::output
