// libFuzzer target for the decoders of the standard method codec. Every input goes through each
// decoder; besides crashes, out-of-bounds reads and oversized allocations (the sanitizers and
// libFuzzer's malloc limit catch those), it checks that whatever a decoder accepts encodes back
// to exactly the same bytes, and that viewing a method call agrees with decoding it.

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

bool equalBytes(const ByteList& encoded, std::span<const std::uint8_t> input) {
  return encoded.size() == input.size() &&
         std::equal(encoded.begin(), encoded.end(), input.begin());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);

  try {
    require(equalBytes(encodeValue(decodeValue(input)), input));
  } catch (const CodecError&) {
  }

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
