/*
 * Pins the codec's wire format against hand-written bytes, then checks that values, method calls
 * and replies survive encoding and decoding, and that malformed input raises CodecError. Small
 * builders supply the input: one writes raw bytes, one nests lists to a chosen depth, and one
 * gathers the value types into a single list for the round trips and truncations. The tests share
 * no state and can run in any order. The fixed bytes matter because a matching mistake in encoder
 * and decoder would pass a round trip.
 */
#include "method_codec.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace aerolux::codec {
namespace {

// Takes ints so that hex numbers and character literals mix freely in one list. The cast keeps
// only the low eight bits, so a value above 255 would wrap silently.
ByteList bytes(std::initializer_list<int> values) {
  ByteList out;
  for (int value : values) out.push_back(static_cast<std::uint8_t>(value));
  return out;
}

// Depth counts the lists around the 7, so nested(0) is the bare integer and nested(2) encodes as
// 07 01 07 01 03 0e.
EncodableValue nested(int depth) {
  EncodableValue value = std::int64_t{7};
  for (int i = 0; i < depth; ++i) value = EncodableList{value};
  return value;
}

// A value that uses every type, for round trips and truncation.
EncodableValue everything() {
  // The outer list announces ten elements in its count, so a cut anywhere after it leaves at least
  // one element missing or incomplete.
  return EncodableList{
      EncodableValue(),
      true,
      false,
      std::int64_t{-1},
      std::numeric_limits<std::int64_t>::min(),
      std::numeric_limits<std::int64_t>::max(),
      3.25,
      std::string("Grüße, 風"),
      ByteList{0, 0xff, 0x80},
      EncodableMap{{"key", EncodableList{1, 2}}, {std::int64_t{5}, EncodableValue()}},
  };
}

// Integers are zigzag-coded before the varint: 0 gives 0, -3 gives 5, and 64 gives 128, which
// needs the two bytes 80 01. The double is little-endian.
TEST(PluginCodec, EncodesTheDocumentedBytes) {
  struct Case {
    EncodableValue value;
    ByteList encoded;
  } cases[] = {
      {EncodableValue(), bytes({0x00})},
      {false, bytes({0x01})},
      {true, bytes({0x02})},
      {0, bytes({0x03, 0x00})},
      {-3, bytes({0x03, 0x05})},
      {64, bytes({0x03, 0x80, 0x01})},
      {1.0, bytes({0x04, 0, 0, 0, 0, 0, 0, 0xf0, 0x3f})},
      {"hi", bytes({0x05, 0x02, 'h', 'i'})},
      {ByteList{9}, bytes({0x06, 0x01, 0x09})},
      {EncodableList{1, EncodableValue()}, bytes({0x07, 0x02, 0x03, 0x02, 0x00})},
      {EncodableMap{{"a", true}}, bytes({0x08, 0x01, 0x05, 0x01, 'a', 0x02})},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(encodeValue(c.value), c.encoded);
    EXPECT_EQ(decodeValue(c.encoded), c.value);
  }
}

TEST(PluginCodec, RoundTripsEveryTypeAndLimit) {
  const EncodableValue value = everything();
  EXPECT_EQ(decodeValue(encodeValue(value)), value);
  EXPECT_EQ(decodeValue(encodeValue(nested(kMaxDepth))), nested(kMaxDepth));
  for (double number :
       {0.0, -0.0, std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::quiet_NaN()}) {
    // Compares bit patterns because == would reject NaN against itself and would accept 0.0 in
    // place of -0.0.
    const auto decoded = std::get<double>(decodeValue(encodeValue(number)));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(decoded), std::bit_cast<std::uint64_t>(number));
  }
}

TEST(PluginCodec, MethodCallAndItsView) {
  const ByteList call = encodeMethodCall("getPlatformVersion");
  // 0x12 is the name's length, 18. The final 0x00 is a null: omitted arguments are still written
  // as a value.
  EXPECT_EQ(call, bytes({0x05, 0x12, 'g', 'e', 't', 'P', 'l', 'a', 't', 'f', 'o',
                         'r',  'm',  'V', 'e', 'r', 's', 'i', 'o', 'n', 0x00}));

  const ByteList withArguments = encodeMethodCall("m", everything());
  const MethodCall decoded = decodeMethodCall(withArguments);
  EXPECT_EQ(decoded.method, "m");
  EXPECT_EQ(decoded.arguments, everything());
  // The view leaves the arguments encoded and points into withArguments, which must therefore
  // outlive it.
  const MethodCallView view = viewMethodCall(withArguments);
  EXPECT_EQ(view.method, "m");
  EXPECT_EQ(decodeValue(view.arguments), everything());
}

TEST(PluginCodec, RepliesRoundTrip) {
  const Reply success = decodeReply(encodeSuccessReply("Windows 7"));
  EXPECT_EQ(success.kind, ReplyKind::success);
  EXPECT_EQ(success.value, EncodableValue("Windows 7"));

  const Reply error = decodeReply(encodeErrorReply("code", "text", EncodableList{1}));
  EXPECT_EQ(error.kind, ReplyKind::error);
  EXPECT_EQ(error.errorCode, "code");
  EXPECT_EQ(error.errorMessage, "text");
  EXPECT_EQ(error.errorDetails, EncodableValue(EncodableList{1}));
  // An omitted message has to come back as absent, not as an empty string.
  EXPECT_FALSE(decodeReply(encodeErrorReply("code")).errorMessage.has_value());

  EXPECT_EQ(decodeReply(encodeNotImplementedReply()).kind, ReplyKind::notImplemented);
  // The raw variant takes a value that is already encoded and must give the same reply as encoding
  // it directly.
  EXPECT_EQ(encodeSuccessReplyRaw(encodeValue(everything())), encodeSuccessReply(everything()));
}

TEST(PluginCodec, RejectsEveryTruncation) {
  const ByteList messages[] = {
      encodeValue(everything()),
      encodeMethodCall("getPlatformVersion", everything()),
      encodeErrorReply("code", "message", everything()),
  };
  // Stops one byte short of the full message, since the complete encoding is valid.
  for (std::size_t length = 0; length < messages[0].size(); ++length) {
    EXPECT_THROW(decodeValue(std::span(messages[0]).first(length)), CodecError) << length;
  }
  for (std::size_t length = 0; length < messages[1].size(); ++length) {
    // The view must reject cuts inside the arguments too, although it does not return them
    // decoded.
    EXPECT_THROW(viewMethodCall(std::span(messages[1]).first(length)), CodecError) << length;
  }
  for (std::size_t length = 0; length < messages[2].size(); ++length) {
    EXPECT_THROW(decodeReply(std::span(messages[2]).first(length)), CodecError) << length;
  }
}

TEST(PluginCodec, RejectsMalformedValues) {
  // Two of the varints, worked through: nine bytes carry 63 bits, so a tenth may add only bit 63
  // and 0x02 would set bit 64; 80 00 spells 0, which 00 already does in one byte.
  const struct {
    const char* what;
    ByteList encoded;
  } cases[] = {
      {"unknown tag", bytes({0x09})},
      {"trailing byte", bytes({0x00, 0x00})},
      {"string longer than the message", bytes({0x05, 0x03, 'a', 'b'})},
      // Lengths and counts near 2^63 must fail on the check, not on an allocation.
      {"huge string", bytes({0x05, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f})},
      {"huge byte list", bytes({0x06, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f, 1})},
      {"huge list", bytes({0x07, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f, 0, 0})},
      {"map count beyond the entries", bytes({0x08, 0x02, 0x00, 0x00, 0x00})},
      {"varint past 64 bits",
       bytes({0x03, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x02})},
      {"varint of 11 bytes",
       bytes({0x03, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00})},
      {"varint not in its shortest form", bytes({0x03, 0x80, 0x00})},
      {"double cut short", bytes({0x04, 0, 0, 0, 0, 0, 0, 0})},
      {"overlong UTF-8", bytes({0x05, 0x02, 0xc0, 0x80})},
      {"UTF-16 surrogate", bytes({0x05, 0x03, 0xed, 0xa0, 0x80})},
      {"code point past U+10FFFF", bytes({0x05, 0x04, 0xf4, 0x90, 0x80, 0x80})},
      {"stray continuation byte", bytes({0x05, 0x01, 0x80})},
      {"UTF-8 sequence cut by the length", bytes({0x05, 0x01, 0xc3, 0xa4})},
  };
  for (const auto& c : cases) EXPECT_THROW(decodeValue(c.encoded), CodecError) << c.what;

  ByteList deep = encodeValue(nested(kMaxDepth));
  // 07 01 is the header of a one-element list, which adds one level around the deepest accepted
  // value. It is prepended by hand because encodeValue refuses that depth itself.
  deep.insert(deep.begin(), {0x07, 0x01});
  EXPECT_THROW(decodeValue(deep), CodecError) << "nesting past the limit";
}

TEST(PluginCodec, RejectsMalformedCallsAndReplies) {
  EXPECT_THROW(viewMethodCall(bytes({0x03, 0x02, 0x00})), CodecError) << "name not a string";
  EXPECT_THROW(viewMethodCall(bytes({0x05, 0x01, 'm'})), CodecError) << "no arguments";
  EXPECT_THROW(viewMethodCall(bytes({0x05, 0x01, 'm', 0x00, 0x00})), CodecError) << "trailing";
  EXPECT_THROW(decodeReply(bytes({0x03})), CodecError) << "unknown kind";
  EXPECT_THROW(decodeReply(bytes({0x02, 0x00})), CodecError) << "not implemented with a field";
  EXPECT_THROW(decodeReply(bytes({0x01, 0x00, 0x00, 0x00})), CodecError) << "code not a string";
  // Reads as an error reply with an empty code, then true where the message belongs, then null
  // details.
  EXPECT_THROW(decodeReply(bytes({0x01, 0x05, 0x00, 0x02, 0x00})), CodecError)
      << "message neither string nor null";
  EXPECT_THROW(encodeSuccessReplyRaw(bytes({0x00, 0x00})), CodecError) << "two values";
}

TEST(PluginCodec, RefusesToEncodeWhatCannotBeDecoded) {
  EXPECT_THROW(encodeValue(std::string("\xc0\x80")), CodecError);
  EXPECT_THROW(encodeMethodCall("\xff"), CodecError);
  // One level more than the round-trip test accepts, so the two together fix the limit exactly.
  EXPECT_THROW(encodeValue(nested(kMaxDepth + 1)), CodecError);
}

}  // namespace
}  // namespace aerolux::codec
