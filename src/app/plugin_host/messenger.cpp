/*
 * Routes encoded method calls to the handlers of named channels and matches each answer to the
 * callback waiting for it. send() checks the message, files the callback in open_ under a new id
 * and runs the handler, which receives that id; answer() uses it to find the callback.
 */
#include "messenger.h"

#include <utility>
#include <vector>

namespace aerolux::plugin_host {

Messenger::~Messenger() {
  // Handlers go first, so that no call reaches a plugin while the open ones are being closed.
  handlers_.clear();
  auto open = std::move(open_);
  open_.clear();
  const codec::ByteList closed =
      codec::encodeErrorReply("channel_closed", "the host shut down before the call was answered");
  for (auto& [id, onReply] : open) onReply(closed);
}

void Messenger::send(std::string_view channel, std::span<const std::uint8_t> message,
                     ReplyCallback onReply) {
  codec::MethodCallView call;
  try {
    call = codec::viewMethodCall(message);
  } catch (const codec::CodecError& error) {
    onReply(codec::encodeErrorReply("malformed_call", error.what()));
    return;
  }
  const auto found = handlers_.find(channel);
  if (found == handlers_.end()) {
    onReply(codec::encodeNotImplementedReply());
    return;
  }
  // The handler may replace itself, or send again, while it runs.
  const std::shared_ptr<Handler> handler = found->second;
  const std::uint64_t id = nextId_++;
  // Filed before the handler runs, because the handler may answer within its own call and answer()
  // must then find the entry.
  open_.emplace(id, std::move(onReply));
  const AeroluxMethodCall cCall{call.method.data(), call.method.size(), call.arguments.data(),
                                call.arguments.size()};
  handler->function(&cCall, AeroluxReply{this, id}, handler->userData);
}

std::uint64_t Messenger::setMethodCallHandler(std::string_view channel,
                                              AeroluxMethodCallHandler function, void* userData,
                                              AeroluxReleaseFunction release) {
  if (!function) {
    if (release) release(userData);
    const auto found = handlers_.find(channel);
    if (found != handlers_.end()) handlers_.erase(found);
    return 0;
  }
  std::shared_ptr<Handler> handler;
  try {
    handler = std::make_shared<Handler>(function, userData, release);
  } catch (...) {
    // No Handler exists yet to release the user data. Once make_shared succeeds, its destructor
    // does so, even if the insertion below throws.
    if (release) release(userData);
    throw;
  }
  // Handler and reply ids share one counter that starts at 1, which leaves 0 free to mean that no
  // handler was installed.
  handler->id = nextId_++;
  const std::uint64_t id = handler->id;
  // The replaced handler is released when the last call running in it returns.
  handlers_.insert_or_assign(std::string(channel), std::move(handler));
  return id;
}

void Messenger::removeMethodCallHandler(std::string_view channel, std::uint64_t handlerId) {
  const auto found = handlers_.find(channel);
  // If handler 4 was replaced by handler 9, a late removal of 4 leaves 9 in place.
  if (found != handlers_.end() && found->second->id == handlerId) handlers_.erase(found);
}

bool Messenger::hasHandler(std::string_view channel) const {
  return handlers_.find(channel) != handlers_.end();
}

bool Messenger::answer(std::uint64_t replyId, const codec::ByteList& envelope) {
  const auto found = open_.find(replyId);
  if (found == open_.end()) return false;
  // The callback is taken out and its entry erased before it runs, so a second answer returns
  // false even from inside the callback, and the callback may send again without disturbing this
  // lookup.
  ReplyCallback onReply = std::move(found->second);
  open_.erase(found);
  onReply(envelope);
  return true;
}

}  // namespace aerolux::plugin_host
