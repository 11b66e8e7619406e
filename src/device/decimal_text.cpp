/*
 * Turns a double into text with std::to_chars, after spelling out NaN and the infinities.
 */
#include "decimal_text.h"

#include <charconv>
#include <cmath>

namespace aerolux {

QString shortestDecimal(double value) {
  if (std::isnan(value)) return QStringLiteral("NaN");
  if (std::isinf(value))
    return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  QString text = QString::fromLatin1(buffer, result.ptr - buffer);
  // Without the exponent test, "1e+21" would become "1e+21.0", which is no number.
  if (!text.contains(u'.') && !text.contains(u'e')) text += QStringLiteral(".0");
  return text;
}

}  // namespace aerolux
