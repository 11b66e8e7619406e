#pragma once

// The host's registrar for one plugin library: the object behind the AeroluxRegistrar handle. It
// owns the plugin objects handed to it and the handlers installed through it, and gives both up
// when it is destroyed: handlers first, so that no call reaches a destroyed plugin, then the
// plugins, newest first.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "aerolux_plugin_api.h"
#include "messenger.h"

namespace aerolux::plugin_host {

// The function table every registrar hands to its plugins.
const AeroluxHostApi* hostApi();

class Registrar {
 public:
  explicit Registrar(Messenger& messenger);
  Registrar(const Registrar&) = delete;
  Registrar& operator=(const Registrar&) = delete;
  ~Registrar();

  AeroluxRegistrar* handle() { return &registrarHandle_.c; }
  AeroluxMessenger* messengerHandle() { return &messengerHandle_.c; }
  Messenger& messenger() { return messenger_; }

  // Takes `plugin`; if that fails, destroys it at once and rethrows.
  void addPlugin(void* plugin, AeroluxReleaseFunction destroy);
  // As Messenger::setMethodCallHandler, remembering the handler so that it goes with the
  // registrar.
  void setMethodCallHandler(std::string_view channel, AeroluxMethodCallHandler handler,
                            void* userData, AeroluxReleaseFunction release);

  static Registrar* fromHandle(AeroluxRegistrar* handle);
  static Registrar* fromMessengerHandle(AeroluxMessenger* handle);

 private:
  // Standard-layout, with the C handle first, so that the handle's address is the wrapper's.
  struct RegistrarHandle {
    AeroluxRegistrar c;
    Registrar* self;
  };
  struct MessengerHandle {
    AeroluxMessenger c;
    Registrar* self;
  };

  RegistrarHandle registrarHandle_;
  MessengerHandle messengerHandle_;
  Messenger& messenger_;
  std::vector<std::pair<std::string, std::uint64_t>> handlers_;
  std::vector<std::pair<void*, AeroluxReleaseFunction>> plugins_;
};

}  // namespace aerolux::plugin_host
