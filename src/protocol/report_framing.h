#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace aerolux {

// Every report of the fan and the meters is 64 bytes.
constexpr size_t kReportFrameSize = 64;

// Cuts a byte stream into 64-byte frames.
class ReportFramer {
 public:
  using Frame = std::span<const uint8_t, kReportFrameSize>;

  // Whether the next byte begins a frame.
  bool atFrameStart() const { return size_ == 0; }

  // Adds a byte; when it completes a frame, returns that frame, which stays valid until the next
  // add() or clear().
  std::optional<Frame> add(uint8_t byte) {
    bytes_[size_++] = byte;
    if (size_ < kReportFrameSize) return std::nullopt;
    size_ = 0;
    return Frame(bytes_);
  }

  // Drops a partial frame.
  void clear() { size_ = 0; }

 private:
  std::array<uint8_t, kReportFrameSize> bytes_{};
  size_t size_ = 0;
};

}  // namespace aerolux
