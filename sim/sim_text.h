#pragma once

// Small text helpers shared by the configuration parser, the log and the hidapi layer.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace aerolux::sim {

// hidapi hands out wchar_t strings; configuration is UTF-8. Invalid sequences become U+FFFD.
std::wstring widen(std::string_view utf8);

// Bytes as they appear in the log: printable ASCII as is, '"' and '\' escaped, anything else
// as \xNN.
std::string escapeBytes(std::span<const uint8_t> bytes);
std::string escapeText(std::string_view text);
// escapeText in double quotes, as the log writes a text value.
std::string quotedText(std::string_view text);
std::string hexBytes(std::span<const uint8_t> bytes);

// Decimal or 0x-prefixed hexadecimal, with an optional leading minus sign; the whole text must
// be the number.
std::optional<int64_t> parseInteger(std::string_view text);
// Volts as plain decimal text with at most two decimals ("5", "4.2", "3.45"), in hundredths of a
// volt; no sign, no exponent.
std::optional<int> parseCentivolts(std::string_view text);

std::string_view trim(std::string_view text);

}  // namespace aerolux::sim
