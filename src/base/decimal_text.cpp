#include "decimal_text.h"

#include <charconv>
#include <cmath>

namespace aerolux {

QString shortestDecimal(double value) {
  if (std::isnan(value)) return QStringLiteral("NaN");
  if (std::isinf(value))
    return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
  char text[400];
  // Plain digits in the range people read as plain numbers, exponent form outside it.
  const double magnitude = std::fabs(value);
  if (magnitude == 0 || (magnitude >= 1e-6 && magnitude < 1e21)) {
    const auto printed = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    QString result = QString::fromLatin1(text, printed.ptr - text);
    if (!result.contains(u'.')) result += QStringLiteral(".0");
    return result;
  }
  const auto printed =
      std::to_chars(text, text + sizeof text, value, std::chars_format::scientific);
  QString result = QString::fromLatin1(text, printed.ptr - text);
  // to_chars writes at least two exponent digits ("1.5e-07"); the short form drops the padding.
  const qsizetype e = result.indexOf(u'e');
  qsizetype digits = e + 2;
  while (digits < result.size() - 1 && result[digits] == u'0') result.remove(digits, 1);
  return result;
}

double roundThroughText(double value, int decimals) {
  if (!std::isfinite(value)) return value;
  char text[400];  // enough for any finite double in fixed notation with a few decimals
  const auto printed =
      std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  if (printed.ec != std::errc()) return value;
  double parsed = value;
  std::from_chars(text, printed.ptr, parsed);
  return parsed;
}

}  // namespace aerolux
