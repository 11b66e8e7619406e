#include "line_buffer.h"

namespace aerolux::link {

std::optional<QByteArray> LineBuffer::takeLine() {
  if (overflowed_) return std::nullopt;
  const qsizetype end = pending_.indexOf('\n');
  qsizetype length = end < 0 ? pending_.size() : end;
  // A "\r" may be the start of the line's end, whose "\n" has not come yet.
  if (length > 0 && pending_[length - 1] == '\r') --length;
  if (length > max_) {
    overflowed_ = true;
    pending_.clear();
    return std::nullopt;
  }
  if (end < 0) return std::nullopt;
  QByteArray line = pending_.left(length);
  pending_.remove(0, end + 1);
  return line;
}

}  // namespace aerolux::link
