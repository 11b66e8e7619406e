#pragma once

#include <QByteArray>
#include <QDateTime>
#include <algorithm>
#include <array>

#include "telemetry_frame.h"

namespace aerolux::test {

// A telemetry report that carries `text`, read now.
inline TelemetryFrame frameOf(const QByteArray& text) {
  std::array<uint8_t, kReportFrameSize> bytes{};
  std::copy(text.begin(), text.end(), bytes.begin());
  return TelemetryFrame::parse(bytes, QDateTime::currentDateTime());
}

}  // namespace aerolux::test
