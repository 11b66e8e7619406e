#pragma once

// Carries method calls to the handlers that plugins install on named channels and brings back
// their replies. Every call gets exactly one reply envelope (method_codec.md): the handler's
// first answer, or one the messenger gives itself for a message that is not a method call, a
// channel without a handler, or a call still open when the messenger is destroyed.
//
// Single-threaded: everything, replies included, happens on the thread that owns the messenger.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "aerolux_plugin_api.h"
#include "method_codec.h"

namespace aerolux::plugin_host {

// Gets the reply envelope. It must not throw: it may run inside a plugin's call into the host.
using ReplyCallback = std::function<void(const codec::ByteList& envelope)>;

class Messenger {
 public:
  Messenger() = default;
  Messenger(const Messenger&) = delete;
  Messenger& operator=(const Messenger&) = delete;
  // Removes every handler and answers every open call with "channel_closed".
  ~Messenger();

  // Sends one encoded method call. The reply may come before send returns or later.
  void send(std::string_view channel, std::span<const std::uint8_t> message, ReplyCallback onReply);

  // Installs the channel's handler, replacing (and releasing) any earlier one; a null handler
  // removes it. Returns the id of the installed handler, 0 when none was installed. `release`
  // is called with `userData` when the handler goes, or at once if installing throws.
  std::uint64_t setMethodCallHandler(std::string_view channel, AeroluxMethodCallHandler handler,
                                     void* userData, AeroluxReleaseFunction release);
  // Removes the channel's handler only if it is still the one with `handlerId`.
  void removeMethodCallHandler(std::string_view channel, std::uint64_t handlerId);
  bool hasHandler(std::string_view channel) const;

  // Answers the open call `replyId`; false when it is not open (answered before, or unknown).
  bool answer(std::uint64_t replyId, const codec::ByteList& envelope);

  // The C handle plugins get for the reply objects of this messenger.
  static Messenger* fromReplyHost(void* host) { return static_cast<Messenger*>(host); }

 private:
  // Owns the plugin's user data of one installed handler.
  struct Handler {
    Handler(AeroluxMethodCallHandler function, void* userData, AeroluxReleaseFunction release)
        : function(function), userData(userData), release(release) {}
    Handler(const Handler&) = delete;
    Handler& operator=(const Handler&) = delete;
    ~Handler() {
      if (release) release(userData);
    }

    std::uint64_t id = 0;
    AeroluxMethodCallHandler function;
    void* userData;
    AeroluxReleaseFunction release;
  };

  std::map<std::string, std::shared_ptr<Handler>, std::less<>> handlers_;
  std::unordered_map<std::uint64_t, ReplyCallback> open_;
  std::uint64_t nextId_ = 1;
};

}  // namespace aerolux::plugin_host
