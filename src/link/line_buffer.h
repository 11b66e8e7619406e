#pragma once

#include <QByteArray>
#include <optional>

namespace aerolux::link {

// Cuts the bytes of a connection into lines ("\n", or "\r\n", ends one) and refuses a line longer
// than the limit as soon as it is longer, so that a peer that never ends its line cannot make the
// console hold more than the limit.
class LineBuffer {
 public:
  explicit LineBuffer(qsizetype maxLineBytes) : max_(maxLineBytes) {}

  void append(const QByteArray& bytes) { pending_ += bytes; }
  // The next whole line without its end, or nothing when no line is whole yet or the buffer
  // overflowed.
  std::optional<QByteArray> takeLine();
  // A line (whole or not) is longer than the limit; nothing more is taken from this buffer.
  bool overflowed() const { return overflowed_; }

 private:
  qsizetype max_;
  QByteArray pending_;
  bool overflowed_ = false;
};

}  // namespace aerolux::link
