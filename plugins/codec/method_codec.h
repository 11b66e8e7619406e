#pragma once

// The standard method codec: the type-tagged binary format of values, method calls and replies
// that cross a method channel between the host and its plugins. The byte layout is described in
// method_codec.md beside this file.
//
// Decoding reads bytes that come from outside the library, so it checks every length against the
// bytes that are left before it allocates, limits nesting, and rejects anything it cannot read
// exactly (truncation, unknown tags, non-canonical numbers, invalid UTF-8, trailing bytes) with a
// CodecError. Encoding refuses what decoding would reject, so every encoded message decodes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace aerolux::codec {

class EncodableValue;

using ByteList = std::vector<std::uint8_t>;
using EncodableList = std::vector<EncodableValue>;
// Keys keep the order they have on the wire; duplicate keys are carried as they are and left to
// the receiver, which keeps decoding linear in the size of the message.
using EncodableMap = std::vector<std::pair<EncodableValue, EncodableValue>>;

class EncodableValue : public std::variant<std::monostate, bool, std::int64_t, double, std::string,
                                           ByteList, EncodableList, EncodableMap> {
 public:
  using Variant = std::variant<std::monostate, bool, std::int64_t, double, std::string, ByteList,
                               EncodableList, EncodableMap>;
  using Variant::Variant;
  EncodableValue() = default;
  // Without these a string literal would pick bool and an int would be ambiguous.
  EncodableValue(const char* text) : Variant(std::string(text)) {}
  EncodableValue(int number) : Variant(std::int64_t{number}) {}
};

// Deepest nesting of lists and maps that is encoded or decoded; deeper input is rejected rather
// than recursed into.
inline constexpr int kMaxDepth = 64;

class CodecError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One value, alone. decodeValue requires the input to hold exactly one value.
void encodeValue(const EncodableValue& value, ByteList& out);
ByteList encodeValue(const EncodableValue& value);
EncodableValue decodeValue(std::span<const std::uint8_t> bytes);

// A method call: the method name as a string value, then the arguments as one value.
struct MethodCall {
  std::string method;
  EncodableValue arguments;
};

// The checked parts of an encoded method call, pointing into the message they were read from.
struct MethodCallView {
  std::string_view method;
  std::span<const std::uint8_t> arguments;  // exactly one encoded value
};

ByteList encodeMethodCall(std::string_view method, const EncodableValue& arguments = {});
MethodCall decodeMethodCall(std::span<const std::uint8_t> bytes);
MethodCallView viewMethodCall(std::span<const std::uint8_t> bytes);

// The reply envelope: one kind byte, then the kind's fields.
enum class ReplyKind : std::uint8_t { success = 0, error = 1, notImplemented = 2 };

struct Reply {
  ReplyKind kind = ReplyKind::notImplemented;
  EncodableValue value;  // success
  std::string errorCode;
  std::optional<std::string> errorMessage;
  EncodableValue errorDetails;
};

ByteList encodeSuccessReply(const EncodableValue& value);
// `encodedValue` must hold exactly one encoded value; it is checked, not trusted.
ByteList encodeSuccessReplyRaw(std::span<const std::uint8_t> encodedValue);
ByteList encodeErrorReply(std::string_view code, std::optional<std::string_view> message = {},
                          const EncodableValue& details = {});
ByteList encodeNotImplementedReply();
Reply decodeReply(std::span<const std::uint8_t> bytes);

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or code points past
// U+10FFFF).
bool isValidUtf8(std::string_view text);

}  // namespace aerolux::codec
