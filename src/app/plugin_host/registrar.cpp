/*
 * Records what a plugin registers through the C handles, so that the destructor can undo it. Each
 * handle struct sits at the start of a wrapper that also holds the Registrar's address, which is
 * how a bare C pointer leads back to the object. Both registering methods release what they were
 * given when they cannot record it.
 */
#include "registrar.h"

#include <cstddef>
#include <type_traits>

namespace aerolux::plugin_host {

Registrar::Registrar(Messenger& messenger)
    : registrarHandle_{{hostApi()}, this},
      messengerHandle_{{hostApi()}, this},
      messenger_(messenger) {
  static_assert(std::is_standard_layout_v<RegistrarHandle> && offsetof(RegistrarHandle, c) == 0);
  static_assert(std::is_standard_layout_v<MessengerHandle> && offsetof(MessengerHandle, c) == 0);
}

Registrar::~Registrar() {
  for (const auto& [channel, id] : handlers_) messenger_.removeMethodCallHandler(channel, id);
  while (!plugins_.empty()) {
    // Popped before destroy runs, so the list never holds a plugin that is already being
    // destroyed.
    const auto [plugin, destroy] = plugins_.back();
    plugins_.pop_back();
    destroy(plugin);
  }
}

void Registrar::addPlugin(void* plugin, AeroluxReleaseFunction destroy) {
  try {
    plugins_.emplace_back(plugin, destroy);
  } catch (...) {
    destroy(plugin);
    throw;
  }
}

void Registrar::setMethodCallHandler(std::string_view channel, AeroluxMethodCallHandler handler,
                                     void* userData, AeroluxReleaseFunction release) {
  // Everything that can fail comes before the messenger takes the handler, so that a handler it
  // holds is always one the registrar will remove.
  std::pair<std::string, std::uint64_t> entry;
  try {
    entry.first = std::string(channel);
    handlers_.reserve(handlers_.size() + 1);
  } catch (...) {
    if (release) release(userData);
    throw;
  }
  // Leaves at most one entry per channel. Erasing keeps the capacity reserved above, so the
  // push_back below needs no allocation once the messenger has the handler.
  std::erase_if(handlers_, [&](const auto& known) { return known.first == entry.first; });
  entry.second = messenger_.setMethodCallHandler(channel, handler, userData, release);
  if (entry.second != 0) handlers_.push_back(std::move(entry));
}

Registrar* Registrar::fromHandle(AeroluxRegistrar* handle) {
  return reinterpret_cast<RegistrarHandle*>(handle)->self;
}

Registrar* Registrar::fromMessengerHandle(AeroluxMessenger* handle) {
  return reinterpret_cast<MessengerHandle*>(handle)->self;
}

}  // namespace aerolux::plugin_host
