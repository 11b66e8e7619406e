/*
 * Gathers command lines from a path whose kind is found out while polling. A FIFO keeps its
 * descriptor between polls, while a regular file is reopened and read on from a remembered offset.
 * Both readers append to one pending buffer, from which splitLines takes the finished lines,
 * leaving an unfinished tail for a later poll.
 */
#include "control_channel.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace aerolux::sim {

namespace {
// A line longer than this is garbage; dropping it keeps the buffer bounded.
constexpr size_t kMaxPending = 64 * 1024;
}  // namespace

ControlChannel::~ControlChannel() {
  if (fifo_ >= 0) ::close(fifo_);
}

void ControlChannel::setPath(std::string path) {
  if (fifo_ >= 0) ::close(fifo_);
  fifo_ = -1;
  path_ = std::move(path);
  offset_ = 0;
  pending_.clear();
  lastPollUs_ = INT64_MIN;
}

std::vector<std::string> ControlChannel::poll(int64_t nowUs) {
  std::vector<std::string> lines;
  if (path_.empty()) return lines;
  // INT64_MIN means not polled yet and is tested first, because subtracting it from a time could
  // overflow.
  if (lastPollUs_ != INT64_MIN && nowUs - lastPollUs_ < kPollGapUs) return lines;
  lastPollUs_ = nowUs;
  if (fifo_ >= 0) {
    readFifo();
  } else {
    struct stat info {};
    if (::stat(path_.c_str(), &info) != 0) return lines;
    if (S_ISFIFO(info.st_mode)) {
      // O_NONBLOCK lets the open succeed with no writer present and keeps later reads from
      // stalling the caller.
      fifo_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      if (fifo_ < 0) return lines;
      readFifo();
    } else if (S_ISREG(info.st_mode)) {
      // The half line kept from the old contents is dropped too, or it would be joined to the new
      // first line.
      if (info.st_size < offset_) {
        offset_ = 0;
        pending_.clear();
      }
      if (info.st_size > offset_) readFile();
    }
  }
  splitLines(lines);
  return lines;
}

void ControlChannel::readFifo() {
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fifo_, buffer, sizeof buffer);
    if (n <= 0) break;  // 0: no writer at the moment; -1: EAGAIN, nothing waiting
    pending_.append(buffer, size_t(n));
  }
}

void ControlChannel::readFile() {
  const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, offset_);
    if (n <= 0) break;
    pending_.append(buffer, size_t(n));
    offset_ += n;
  }
  ::close(fd);
}

void ControlChannel::splitLines(std::vector<std::string>& lines) {
  size_t start = 0;
  for (size_t nl = pending_.find('\n'); nl != std::string::npos; nl = pending_.find('\n', start)) {
    lines.push_back(pending_.substr(start, nl - start));
    start = nl + 1;
  }
  pending_.erase(0, start);
  // Checked after the finished lines are removed, so only an unfinished line counts towards the
  // limit.
  if (pending_.size() > kMaxPending) pending_.clear();
}

}  // namespace aerolux::sim
