#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace aerolux::sim {

// Command lines for a running simulator, from the file or FIFO that AEROLUX_SIM_CONTROL names.
// A regular file is followed like a log: lines appended to it are picked up (all of it when it
// shrinks, i.e. was rewritten). A FIFO is opened once, non-blocking, and read whenever polled.
// Polls closer together than kPollGapUs do nothing, so callers may poll on every hid_read.
class ControlChannel {
 public:
  static constexpr int64_t kPollGapUs = 20000;

  ControlChannel() = default;
  ~ControlChannel();
  ControlChannel(const ControlChannel&) = delete;
  ControlChannel& operator=(const ControlChannel&) = delete;

  void setPath(std::string path);
  const std::string& path() const { return path_; }

  // Complete lines that arrived since the last poll. `nowUs` is a monotonic time.
  std::vector<std::string> poll(int64_t nowUs);

 private:
  void readFifo();
  void readFile();
  void splitLines(std::vector<std::string>& lines);

  std::string path_;
  int fifo_ = -1;
  int64_t offset_ = 0;
  int64_t lastPollUs_ = INT64_MIN;
  std::string pending_;
};

}  // namespace aerolux::sim
