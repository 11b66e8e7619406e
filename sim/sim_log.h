#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <string_view>

namespace aerolux::sim {

// The simulator's record of what was done to it: one line per event, "<microseconds> <event>
// <details>", kept in memory (bounded, oldest dropped) and, when AEROLUX_SIM_LOG names a file,
// written there as well (unbounded, flushed per line so that another process can follow it).
class SimLog {
 public:
  static constexpr size_t kMaxLines = 100000;

  SimLog() = default;
  ~SimLog();
  SimLog(const SimLog&) = delete;
  SimLog& operator=(const SimLog&) = delete;

  // Starts the file afresh. Returns false when it cannot be opened.
  bool openFile(const char* path);
  void closeFile();

  void add(int64_t timeUs, std::string_view event, std::string_view details);
  void clearMemory();

  size_t count() const { return lines_.size(); }
  std::string text() const;

 private:
  std::deque<std::string> lines_;
  std::FILE* file_ = nullptr;
};

}  // namespace aerolux::sim
