#pragma once

// Page states as the store would make them, for rendering the screens in tests.

#include <QApplication>
#include <QString>
#include <QStringList>
#include <cmath>

#include "device_handle.h"
#include "home_state.h"
#include "theme.h"

namespace aerolux::test {

// The screens are tested as the program shows them: with the application theme.
inline void useTheme() {
  static const bool installed = (theme::installTheme(*qApp), true);
  (void)installed;
}

inline DeviceHandle fakeFan(const QString& product = QStringLiteral("Ventaro")) {
  DeviceInfo info;
  info.path = QByteArrayLiteral("/dev/hidraw-test");
  info.vendor_id = 0x0716;
  info.product_id = 0x5030;
  info.product_string = product;
  info.manufacturer_string = QStringLiteral("MAVEK");
  return DeviceHandle(std::move(info), nullptr);
}

inline TelemetrySample sample(int i) {
  const double phase = i * 0.05;
  return TelemetrySample{QString::number(1 + (i / 200) % 4), QString::number(40 + i % 30),
                         QString::number(5.0 + 0.05 * std::sin(phase), 'f', 2),
                         QString::number(3.9 + 0.2 * std::sin(phase / 3), 'f', 2),
                         QString::number(0.6 + 0.15 * std::cos(phase / 2), 'f', 2)};
}

inline QString logLine(int i) {
  return QStringLiteral("2024-03-05 09:%1:02.004017: Sending...OK.Command<GSET%2=60,>")
      .arg(i % 60, 2, 10, QLatin1Char('0'))
      .arg(i % 4 + 1);
}

// A device in use with `samples` telemetry samples and `lines` log lines.
inline HomeState activeState(int samples = 300, int lines = 10) {
  HomeState state;
  state.device = fakeFan();
  state.deviceSn = QStringLiteral("A1B2C3");
  state.notifyOn = true;
  for (int i = 0; i < samples; ++i) state.samples.append(sample(i));
  for (int i = lines - 1; i >= 0; --i) state.sendLog.prepend(logLine(i));
  return state;
}

}  // namespace aerolux::test
