// libFuzzer target for the decoders of the standard method codec. Every input goes through each
// decoder; besides crashes, out-of-bounds reads and oversized allocations (the sanitizers and
// libFuzzer's malloc limit catch those), it checks that whatever a decoder accepts encodes back
// to exactly the same bytes, that viewing a method call agrees with decoding it, that a raw
// success reply takes exactly what decodes as one value, and that the UTF-8 check agrees with the
// well-formed byte sequences of the Unicode standard.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "method_codec.h"

namespace {

using namespace aerolux::codec;

void require(bool condition) {
  if (!condition) __builtin_trap();
}

// Well-formed UTF-8 as the Unicode standard tabulates it (Table 3-7), range by range.
bool isWellFormedUtf8(std::span<const std::uint8_t> bytes) {
  std::size_t i = 0;
  const auto in = [&](std::size_t at, std::uint8_t low, std::uint8_t high) {
    return at < bytes.size() && bytes[at] >= low && bytes[at] <= high;
  };
  while (i < bytes.size()) {
    const std::uint8_t b = bytes[i];
    if (b <= 0x7F) {
      i += 1;
    } else if (b >= 0xC2 && b <= 0xDF && in(i + 1, 0x80, 0xBF)) {
      i += 2;
    } else if ((b == 0xE0 && in(i + 1, 0xA0, 0xBF)) ||
               (((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) && in(i + 1, 0x80, 0xBF)) ||
               (b == 0xED && in(i + 1, 0x80, 0x9F))) {
      if (!in(i + 2, 0x80, 0xBF)) return false;
      i += 3;
    } else if ((b == 0xF0 && in(i + 1, 0x90, 0xBF)) ||
               (b >= 0xF1 && b <= 0xF3 && in(i + 1, 0x80, 0xBF)) ||
               (b == 0xF4 && in(i + 1, 0x80, 0x8F))) {
      if (!in(i + 2, 0x80, 0xBF) || !in(i + 3, 0x80, 0xBF)) return false;
      i += 4;
    } else {
      return false;
    }
  }
  return true;
}

bool equalBytes(const ByteList& encoded, std::span<const std::uint8_t> input) {
  return encoded.size() == input.size() &&
         std::equal(encoded.begin(), encoded.end(), input.begin());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);

  require(isValidUtf8({reinterpret_cast<const char*>(data), size}) == isWellFormedUtf8(input));

  bool value = false;
  try {
    require(equalBytes(encodeValue(decodeValue(input)), input));
    value = true;
  } catch (const CodecError&) {
  }
  bool raw = false;
  try {
    const ByteList reply = encodeSuccessReplyRaw(input);
    raw = true;
    require(!reply.empty() && reply[0] == std::uint8_t(ReplyKind::success));
    require(equalBytes(ByteList(reply.begin() + 1, reply.end()), input));
  } catch (const CodecError&) {
  }
  require(value == raw);

  bool decoded = false;
  try {
    const MethodCall call = decodeMethodCall(input);
    decoded = true;
    require(equalBytes(encodeMethodCall(call.method, call.arguments), input));
  } catch (const CodecError&) {
  }
  bool viewed = false;
  try {
    const MethodCallView view = viewMethodCall(input);
    viewed = true;
    require(view.arguments.data() + view.arguments.size() == input.data() + input.size());
    decodeValue(view.arguments);
  } catch (const CodecError&) {
  }
  require(decoded == viewed);

  try {
    const Reply reply = decodeReply(input);
    ByteList again;
    switch (reply.kind) {
      case ReplyKind::success:
        again = encodeSuccessReply(reply.value);
        break;
      case ReplyKind::error:
        again = reply.errorMessage
                    ? encodeErrorReply(reply.errorCode, *reply.errorMessage, reply.errorDetails)
                    : encodeErrorReply(reply.errorCode, std::nullopt, reply.errorDetails);
        break;
      case ReplyKind::notImplemented:
        again = encodeNotImplementedReply();
        break;
    }
    require(equalBytes(again, input));
  } catch (const CodecError&) {
  }
  return 0;
}
