#pragma once

// C++ side of the plugin interface, compiled into each plugin: a registrar that takes plugin
// objects, method channels and one-shot reply objects over the host's C function table. Nothing
// here throws across the C boundary.

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "aerolux_plugin_api.h"
#include "method_codec.h"

namespace aerolux::plugin {

// The base of every plugin object; the registrar owns plugins through it.
class Plugin {
 public:
  virtual ~Plugin() = default;
};

class MethodCall {
 public:
  explicit MethodCall(const AeroluxMethodCall& call) : call_(call) {}

  std::string_view methodName() const { return {call_.method, call_.method_size}; }
  std::span<const std::uint8_t> encodedArguments() const {
    return {call_.arguments, call_.arguments_size};
  }
  codec::EncodableValue arguments() const {
    return call_.arguments_size ? codec::decodeValue(encodedArguments()) : codec::EncodableValue();
  }

 private:
  const AeroluxMethodCall& call_;
};

// Answers one call once. A result dropped unanswered answers "no_reply", so the caller is never
// left without a reply; answers after the first are ignored.
class MethodResult {
 public:
  MethodResult(const AeroluxHostApi* api, AeroluxReply reply) : api_(api), reply_(reply) {}
  MethodResult(const MethodResult&) = delete;
  MethodResult& operator=(const MethodResult&) = delete;
  ~MethodResult() {
    if (!answered_) error("no_reply", "the plugin dropped the call without answering");
  }

  void success(const codec::EncodableValue& value = {}) {
    if (answered_) return;
    const codec::ByteList bytes = codec::encodeValue(value);
    answered_ = true;
    api_->reply_success(reply_, bytes.data(), bytes.size());
  }

  void error(std::string_view code, std::string_view message = {}) {
    if (answered_) return;
    answered_ = true;
    api_->reply_error(reply_, code.data(), code.size(), message.data(), message.size(), nullptr, 0);
  }

  void notImplemented() {
    if (answered_) return;
    answered_ = true;
    api_->reply_not_implemented(reply_);
  }

 private:
  const AeroluxHostApi* api_;
  AeroluxReply reply_;
  bool answered_ = false;
};

using MethodCallHandler = std::function<void(const MethodCall&, std::unique_ptr<MethodResult>)>;

// A named channel over a messenger, with the standard method codec. The object is only a way to
// install the handler: the handler stays with the messenger after the channel object is gone.
class MethodChannel {
 public:
  MethodChannel(AeroluxMessenger* messenger, std::string name)
      : messenger_(messenger), name_(std::move(name)) {}

  // False when the host refused the handler.
  bool setMethodCallHandler(MethodCallHandler handler) {
    const AeroluxHostApi* api = messenger_->api;
    if (!handler) {
      return api->set_method_call_handler(messenger_, name_.data(), name_.size(), nullptr, nullptr,
                                          nullptr) == AEROLUX_OK;
    }
    auto* installed = new Installed{api, std::move(handler)};
    return api->set_method_call_handler(messenger_, name_.data(), name_.size(), &dispatch,
                                        installed, &release) == AEROLUX_OK;
  }

 private:
  struct Installed {
    const AeroluxHostApi* api;
    MethodCallHandler handler;
  };

  static void dispatch(const AeroluxMethodCall* call, AeroluxReply reply, void* data) noexcept {
    auto* installed = static_cast<Installed*>(data);
    std::unique_ptr<MethodResult> result;
    try {
      result = std::make_unique<MethodResult>(installed->api, reply);
    } catch (...) {
      static constexpr std::string_view kCode = "out_of_memory";
      installed->api->reply_error(reply, kCode.data(), kCode.size(), nullptr, 0, nullptr, 0);
      return;
    }
    try {
      installed->handler(MethodCall(*call), std::move(result));
    } catch (...) {
      // The result, unwound with the handler, has answered the call if nothing else did.
    }
  }

  static void release(void* data) noexcept { delete static_cast<Installed*>(data); }

  AeroluxMessenger* messenger_;
  std::string name_;
};

// The plugin's view of its registrar handle.
class PluginRegistrar {
 public:
  explicit PluginRegistrar(AeroluxRegistrar* handle) : handle_(handle) {}

  // A host with an older or different table is not used at all.
  bool compatible() const {
    return handle_ && handle_->api && handle_->api->version == AEROLUX_PLUGIN_API_VERSION &&
           handle_->api->size >= sizeof(AeroluxHostApi);
  }

  AeroluxMessenger* messenger() const { return handle_->api->registrar_messenger(handle_); }

  // The registrar owns the plugin from here on and destroys it with itself; when it cannot take
  // it (false), it has destroyed it already.
  bool addPlugin(std::unique_ptr<Plugin> plugin) {
    return handle_->api->registrar_add_plugin(handle_, plugin.release(), &destroyPlugin) ==
           AEROLUX_OK;
  }

 private:
  static void destroyPlugin(void* plugin) noexcept { delete static_cast<Plugin*>(plugin); }

  AeroluxRegistrar* handle_;
};

}  // namespace aerolux::plugin
