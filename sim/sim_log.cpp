/*
 * Records each event line in a bounded queue in memory and, while a file is open, writes it there
 * too; the two are independent, so clearMemory leaves the file alone and add goes on recording
 * after a failed openFile.
 */
#include "sim_log.h"

namespace aerolux::sim {

SimLog::~SimLog() {
  if (file_) std::fclose(file_);
}

bool SimLog::openFile(const char* path) {
  closeFile();
  file_ = std::fopen(path, "w");
  return file_ != nullptr;
}

void SimLog::closeFile() {
  if (file_) std::fclose(file_);
  // The null keeps add from writing to a closed stream and the destructor from closing it again.
  file_ = nullptr;
}

void SimLog::add(int64_t timeUs, std::string_view event, std::string_view details) {
  std::string line = std::to_string(timeUs);
  line += ' ';
  line += event;
  if (!details.empty()) {
    line += ' ';
    line += details;
  }
  if (file_) {
    std::fwrite(line.data(), 1, line.size(), file_);
    std::fputc('\n', file_);
    std::fflush(file_);
  }
  if (lines_.size() >= kMaxLines) lines_.pop_front();
  lines_.push_back(std::move(line));
}

void SimLog::clearMemory() { lines_.clear(); }

std::string SimLog::text() const {
  std::string all;
  for (const auto& line : lines_) {
    all += line;
    all += '\n';
  }
  return all;
}

}  // namespace aerolux::sim
