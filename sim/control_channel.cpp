/*
 * Gathers command lines from a followed file or a FIFO. poll() limits how often the path is
 * touched and looks up its type until a FIFO is open; from then on it reads that descriptor. Both
 * readers append raw bytes to pending_, from which splitLines() takes the finished lines, so a
 * half-written command waits for its rest.
 */
#include "control_channel.h"

#include <filesystem>
#include <fstream>

#include "control_fifo.h"

namespace aerolux::sim {

namespace {
// A line longer than this is garbage; dropping it keeps the buffer bounded.
constexpr size_t kMaxPending = 64 * 1024;
}  // namespace

ControlChannel::~ControlChannel() {
  if (fifo_ >= 0) fifo::close(fifo_);
}

void ControlChannel::setPath(std::string path) {
  if (fifo_ >= 0) fifo::close(fifo_);
  fifo_ = -1;
  path_ = std::move(path);
  offset_ = 0;
  pending_.clear();
  lastPollUs_ = INT64_MIN;
}

std::vector<std::string> ControlChannel::poll(int64_t nowUs) {
  std::vector<std::string> lines;
  if (path_.empty()) return lines;
  // The INT64_MIN test must come first, since subtracting that value would overflow. After a poll
  // at 100000, one at 115000 is skipped and one at 120000 runs.
  if (lastPollUs_ != INT64_MIN && nowUs - lastPollUs_ < kPollGapUs) return lines;
  lastPollUs_ = nowUs;
  if (fifo_ >= 0) {
    readFifo();
  } else {
    std::error_code error;
    const auto type = std::filesystem::status(path_, error).type();
    if (error) return lines;
    if (type == std::filesystem::file_type::fifo) {
      fifo_ = fifo::openForReading(path_);
      if (fifo_ < 0) return lines;
      readFifo();
    } else if (type == std::filesystem::file_type::regular) {
      const auto size = int64_t(std::filesystem::file_size(path_, error));
      if (error) return lines;
      // With 200 bytes read and a size of 80, reading restarts at 0. The old half line goes too,
      // or it would be glued to the new text.
      if (size < offset_) {
        offset_ = 0;
        pending_.clear();
      }
      if (size > offset_) readFile();
    }
  }
  splitLines(lines);
  return lines;
}

void ControlChannel::readFifo() { fifo::readWaiting(fifo_, pending_); }

void ControlChannel::readFile() {
  // Binary: on Windows a text-mode read would fold CR LF and its offsets would not be bytes.
  std::ifstream file(path_, std::ios::binary);
  if (!file) return;
  file.seekg(offset_);
  char buffer[4096];
  while (file) {
    file.read(buffer, sizeof buffer);
    // The last, short read sets the stream's fail state, yet its bytes count and are kept before
    // the loop ends.
    const std::streamsize n = file.gcount();
    if (n <= 0) break;
    pending_.append(buffer, size_t(n));
    offset_ += n;
  }
}

void ControlChannel::splitLines(std::vector<std::string>& lines) {
  size_t start = 0;
  for (size_t nl = pending_.find('\n'); nl != std::string::npos; nl = pending_.find('\n', start)) {
    lines.push_back(pending_.substr(start, nl - start));
    start = nl + 1;
  }
  pending_.erase(0, start);
  if (pending_.size() > kMaxPending) pending_.clear();
}

}  // namespace aerolux::sim
