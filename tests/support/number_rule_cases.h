#pragma once

#include <QString>
#include <optional>
#include <vector>

namespace aerolux::test {

// The one table of what is a number among the fan's value texts (docs/telemetry-csv.md). The
// chart's history, the CSV `raw` column and aeroluxctl's JSON are each checked against it.
struct NumberRuleCase {
  const char* name;
  QString text;
  std::optional<double> number;
};

inline std::vector<NumberRuleCase> numberRuleCases() {
  const QString padded = QStringLiteral("5.0") + QChar(0) + QChar(0);
  return {
      {"Decimal", "5.02", 5.02},
      {"Negative", "-0.5", -0.5},
      {"Whole", "12", 12.0},
      {"Zero", "0", 0.0},
      {"NegativeZero", "-0", -0.0},
      {"Exponent", "1e3", 1000.0},
      {"SignedUpperExponent", "2.5E-2", 0.025},
      {"LeadingZeros", "007.5", 7.5},
      {"ZeroPadding", padded, 5.0},
      {"NaN", "nan", std::nullopt},
      {"Infinity", "inf", std::nullopt},
      {"PlusSign", "+5.0", std::nullopt},
      {"LeadingBlank", " 5.0", std::nullopt},
      {"TrailingBlank", "3.9 ", std::nullopt},
      {"Empty", "", std::nullopt},
      {"OnlyPadding", QString(QChar(0)), std::nullopt},
      {"TooLarge", "1e999", std::nullopt},
      {"TooSmall", "1e-999", std::nullopt},
      {"NoDigitAfterPoint", "5.", std::nullopt},
      {"NoDigitBeforePoint", ".5", std::nullopt},
      {"BareExponent", "1e", std::nullopt},
      {"DoubleSign", "--1", std::nullopt},
      {"Hexadecimal", "0x10", std::nullopt},
      {"Filler", "0.6#", std::nullopt},
      {"Latin1", QString(QChar(0xB5)) + "5", std::nullopt},
  };
}

}  // namespace aerolux::test
