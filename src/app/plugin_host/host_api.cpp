// The C function table behind every registrar handle. Each function is the boundary between a
// plugin and the host: it checks what the plugin passes and lets no exception out.

#include <new>
#include <optional>
#include <string_view>

#include "method_codec.h"
#include "registrar.h"

namespace aerolux::plugin_host {
namespace {

// A null pointer with size 0 counts as empty text; a null pointer with any other size, or bytes
// that are not UTF-8, give nullopt. The view points into the plugin's memory, so it must not be
// kept after the plugin's call returns.
std::optional<std::string_view> textArgument(const char* text, std::size_t size) {
  if (!text) return size == 0 ? std::optional<std::string_view>("") : std::nullopt;
  std::string_view view(text, size);
  if (!codec::isValidUtf8(view)) return std::nullopt;
  return view;
}

AeroluxMessenger* registrarMessenger(AeroluxRegistrar* registrar) noexcept {
  return registrar ? Registrar::fromHandle(registrar)->messengerHandle() : nullptr;
}

int registrarAddPlugin(AeroluxRegistrar* registrar, void* plugin,
                       AeroluxReleaseFunction destroy) noexcept {
  if (!registrar || !plugin || !destroy) {
    // The plugin hands over its object with the call, so a refused registration still destroys it,
    // provided there is both an object and a function to do so.
    if (plugin && destroy) destroy(plugin);
    return AEROLUX_ERROR_INVALID_ARGUMENT;
  }
  try {
    Registrar::fromHandle(registrar)->addPlugin(plugin, destroy);
    return AEROLUX_OK;
  } catch (...) {
    return AEROLUX_ERROR_OUT_OF_MEMORY;
  }
}

int setMethodCallHandler(AeroluxMessenger* messenger, const char* channel, std::size_t channelSize,
                         AeroluxMethodCallHandler handler, void* userData,
                         AeroluxReleaseFunction release) noexcept {
  // Only the messenger and the channel name are checked here. A null `handler` is passed on,
  // because the messenger reads it as a request to remove the channel's handler.
  const auto name = textArgument(channel, channelSize);
  if (!messenger || !name) {
    // Refusing the call must still release the user data, since the plugin has already given it
    // up.
    if (release) release(userData);
    return AEROLUX_ERROR_INVALID_ARGUMENT;
  }
  try {
    Registrar::fromMessengerHandle(messenger)->setMethodCallHandler(*name, handler, userData,
                                                                    release);
    return AEROLUX_OK;
  } catch (...) {
    return AEROLUX_ERROR_OUT_OF_MEMORY;
  }
}

// Answers the call with `envelope`, or with an "invalid_reply" error when the plugin's reply did
// not encode; the call is answered either way.
int answer(AeroluxReply reply, const std::optional<codec::ByteList>& envelope,
           const char* invalidReason) noexcept {
  Messenger* messenger = Messenger::fromReplyHost(reply.host);
  if (!messenger) return AEROLUX_ERROR_INVALID_ARGUMENT;
  try {
    if (envelope) {
      return messenger->answer(reply.id, *envelope) ? AEROLUX_OK : AEROLUX_ERROR_ALREADY_ANSWERED;
    }
    const bool answered =
        messenger->answer(reply.id, codec::encodeErrorReply("invalid_reply", invalidReason));
    // The open call has now been closed with the error envelope, and the plugin is told that its
    // argument was bad. If the call was not open, that result takes precedence.
    return answered ? AEROLUX_ERROR_INVALID_ARGUMENT : AEROLUX_ERROR_ALREADY_ANSWERED;
  } catch (...) {
    return AEROLUX_ERROR_OUT_OF_MEMORY;
  }
}

// One encoded value from a plugin, checked; an empty one is null.
std::optional<codec::EncodableValue> valueArgument(const std::uint8_t* bytes, std::size_t size) {
  // Size is tested first, so a null pointer is fine when the size is 0. The result is then a null
  // value, which differs from nullopt: nullopt means the bytes were refused.
  if (size == 0) return codec::EncodableValue();
  if (!bytes) return std::nullopt;
  try {
    return codec::decodeValue({bytes, size});
  } catch (const codec::CodecError&) {
    // Only decoding errors become nullopt; anything else, such as a failed allocation, goes on to
    // the catch block of the calling reply function.
    return std::nullopt;
  }
}

int replySuccess(AeroluxReply reply, const std::uint8_t* value, std::size_t valueSize) noexcept {
  try {
    const auto decoded = valueArgument(value, valueSize);
    // Passing no envelope makes answer() send "invalid_reply", so the waiting caller gets an error
    // rather than bytes it cannot decode.
    if (!decoded) return answer(reply, std::nullopt, "the success value does not decode");
    return answer(reply, codec::encodeSuccessReply(*decoded), nullptr);
  } catch (...) {
    return AEROLUX_ERROR_OUT_OF_MEMORY;
  }
}

int replyError(AeroluxReply reply, const char* code, std::size_t codeSize, const char* message,
               std::size_t messageSize, const std::uint8_t* details,
               std::size_t detailsSize) noexcept {
  try {
    const auto codeText = textArgument(code, codeSize);
    const auto messageText =
        message ? textArgument(message, messageSize) : std::optional<std::string_view>();
    const auto detailsValue = valueArgument(details, detailsSize);
    // messageText is empty both for an absent message and for an invalid one, so the pointer has
    // to be tested as well. A null `message` is allowed and becomes a null field in the envelope.
    if (!codeText || (message && !messageText) || !detailsValue) {
      return answer(reply, std::nullopt, "the error reply does not encode");
    }
    std::optional<std::string_view> messageField;
    if (message) messageField = *messageText;
    return answer(reply, codec::encodeErrorReply(*codeText, messageField, *detailsValue), nullptr);
  } catch (...) {
    return AEROLUX_ERROR_OUT_OF_MEMORY;
  }
}

int replyNotImplemented(AeroluxReply reply) noexcept {
  try {
    return answer(reply, codec::encodeNotImplementedReply(), nullptr);
  } catch (...) {
    return AEROLUX_ERROR_OUT_OF_MEMORY;
  }
}

// The entries are matched to the struct's fields by position, so their order must follow the
// declaration of AeroluxHostApi. The table has static storage, so the pointer from hostApi() stays
// valid for the whole run.
constexpr AeroluxHostApi kHostApi{
    AEROLUX_PLUGIN_API_VERSION, sizeof(AeroluxHostApi), &registrarMessenger, &registrarAddPlugin,
    &setMethodCallHandler,      &replySuccess,          &replyError,         &replyNotImplemented,
};

}  // namespace

const AeroluxHostApi* hostApi() { return &kHostApi; }

}  // namespace aerolux::plugin_host
