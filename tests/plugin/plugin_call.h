#pragma once

// Sends one method call through a plugin host and collects what comes back, counting replies so
// that a test sees a missing or a second reply. Plain C++: the Windows test host uses it too.

#include <optional>
#include <string>
#include <string_view>

#include "method_codec.h"
#include "plugin_host.h"

namespace aerolux::plugin_test {

struct CallOutcome {
  int replies = 0;          // replies that arrived
  std::string decodeError;  // set when a reply envelope did not decode
  codec::Reply reply;       // the first reply
};

inline CallOutcome sendMessage(plugin_host::PluginHost& host, std::string_view channel,
                               const codec::ByteList& message) {
  CallOutcome outcome;
  host.send(channel, message, [&outcome](const codec::ByteList& envelope) {
    if (outcome.replies++ > 0) return;
    try {
      outcome.reply = codec::decodeReply(envelope);
    } catch (const codec::CodecError& error) {
      outcome.decodeError = error.what();
    }
  });
  return outcome;
}

inline CallOutcome callMethod(plugin_host::PluginHost& host, std::string_view channel,
                              std::string_view method,
                              const codec::EncodableValue& arguments = {}) {
  return sendMessage(host, channel, codec::encodeMethodCall(method, arguments));
}

// The text of a success reply, nullopt for anything else.
inline std::optional<std::string> successText(const CallOutcome& outcome) {
  if (outcome.replies != 1 || outcome.reply.kind != codec::ReplyKind::success) return std::nullopt;
  const auto* text = std::get_if<std::string>(&outcome.reply.value);
  return text ? std::optional<std::string>(*text) : std::nullopt;
}

}  // namespace aerolux::plugin_test
