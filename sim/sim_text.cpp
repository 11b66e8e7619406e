/*
 * Converts between configuration text, log text and plain values, without keeping any state. The
 * functions build new strings, or views into their input in the case of trim, and the parsers
 * report bad text through an empty optional instead of an error message. Text escaping all goes
 * through escapeBytes, so quoted log values and raw report bytes follow the same rules.
 */
#include "sim_text.h"

#include <algorithm>
#include <charconv>

namespace aerolux::sim {

std::wstring widen(std::string_view utf8) {
  std::wstring out;
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = uint8_t(utf8[i]);
    int extra = 0;
    char32_t code = 0;
    if (lead < 0x80) {
      code = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      extra = 1;
      code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2;
      code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3;
      code = lead & 0x07;
    } else {
      out.push_back(L'\uFFFD');
      ++i;
      continue;
    }
    // The last continuation byte must lie inside the text. For E2 82 AC, extra is 2 and code goes
    // from 0x2 to 0x82 to 0x20AC, the euro sign.
    bool valid = i + size_t(extra) < utf8.size();
    for (int k = 1; valid && k <= extra; ++k) {
      const auto next = uint8_t(utf8[i + size_t(k)]);
      if ((next & 0xC0) != 0x80) {
        valid = false;
      } else {
        code = (code << 6) | (next & 0x3F);
      }
    }
    if (!valid || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      // Skips one byte, not the whole sequence, so that decoding picks up again at the next lead
      // byte. A cut-off E2 82 therefore gives two U+FFFD.
      out.push_back(L'\uFFFD');
      ++i;
      continue;
    }
    out.push_back(wchar_t(code));
    i += size_t(extra) + 1;
  }
  return out;
}

std::string escapeBytes(std::span<const uint8_t> bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size());
  for (uint8_t b : bytes) {
    if (b == '"' || b == '\\') {
      out += '\\';
      out += char(b);
    } else if (b >= 0x20 && b < 0x7F) {
      out += char(b);
    } else {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 0x0F];
    }
  }
  return out;
}

std::string escapeText(std::string_view text) {
  return escapeBytes(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

std::string hexBytes(std::span<const uint8_t> bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    out += kHex[b >> 4];
    out += kHex[b & 0x0F];
  }
  return out;
}

std::optional<int64_t> parseInteger(std::string_view text) {
  bool negative = false;
  if (!text.empty() && text.front() == '-') {
    negative = true;
    text.remove_prefix(1);
  }
  int base = 10;
  // A bare "0x" is not long enough to count as hexadecimal; it is then read as decimal, stops at
  // the "x" and is refused below.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return std::nullopt;
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // Trailing characters are an error, as is a value that does not fit in int64_t.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return negative ? -value : value;
}

std::optional<int> parseCentivolts(std::string_view text) {
  const size_t dot = text.find('.');
  const std::string_view whole = text.substr(0, dot);
  const std::string_view fraction =
      dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
  const auto digits = [](std::string_view part) {
    return std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  // At most four digits before the point keep the result at 999999 or below. "5." and ".5" are
  // both refused.
  if (whole.empty() || whole.size() > 4 || !digits(whole) || !digits(fraction) ||
      fraction.size() > 2 || (dot != std::string_view::npos && fraction.empty())) {
    return std::nullopt;
  }
  int value = 0;
  for (char c : whole) value = value * 10 + (c - '0');
  value *= 100;
  // The first decimal counts tens, so "4.2" gives 400 + 20 = 420 and "3.45" gives 300 + 40 + 5 =
  // 345.
  if (!fraction.empty()) value += (fraction[0] - '0') * 10;
  if (fraction.size() > 1) value += fraction[1] - '0';
  return value;
}

std::string quotedText(std::string_view text) { return "\"" + escapeText(text) + "\""; }

std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

}  // namespace aerolux::sim
