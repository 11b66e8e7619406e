#pragma once

// The host side of plugins: loads a plugin library, calls its registration export with a
// registrar, and owns the registrar and the messenger that carries calls to the plugin. Destroying
// the host destroys the registrar (and with it the plugin), then the messenger, and unloads the
// library last.

#include <filesystem>
#include <iosfwd>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "aerolux_plugin_api.h"
#include "messenger.h"
#include "registrar.h"
#include "shared_library.h"

namespace aerolux::plugin_host {

// The platform's file name of the sysver plugin (libsysver_plugin.so, sysver_plugin.dll, ...).
std::string sysverPluginFileName();
// The library folder of an installation whose executable is in `exeDir`.
std::filesystem::path installedLibraryDir(const std::filesystem::path& exeDir);

class PluginHost {
 public:
  // sysver_plugin from beside the executable, else from the installation's library folder next
  // to it. Null when it cannot be loaded or registered, with the reason in *error.
  static std::unique_ptr<PluginHost> loadDefault(const std::filesystem::path& exeDir,
                                                 std::string* error);
  // Loads `library` and registers it through its export `registerExport`.
  static std::unique_ptr<PluginHost> load(const std::filesystem::path& library,
                                          const char* registerExport, std::string* error);
  // Registers a plugin that is already in the process (no library to load).
  static std::unique_ptr<PluginHost> withRegisterFunction(AeroluxRegisterFunction registerPlugin);

  ~PluginHost();

  // Sends one encoded method call on `channel`; `onReply` gets exactly one reply envelope.
  void send(std::string_view channel, std::span<const std::uint8_t> message,
            ReplyCallback onReply) {
    messenger_->send(channel, message, std::move(onReply));
  }

  Messenger& messenger() { return *messenger_; }

 private:
  explicit PluginHost(std::unique_ptr<SharedLibrary> library);

  std::unique_ptr<SharedLibrary> library_;
  std::unique_ptr<Messenger> messenger_;
  std::unique_ptr<Registrar> registrar_;
};

// Start-up: loads and registers sysver_plugin (see loadDefault). When that fails it writes one
// line to `console` and returns null; the program goes on without the plugin.
std::unique_ptr<PluginHost> startPluginHost(const std::filesystem::path& exeDir,
                                            std::ostream& console);

}  // namespace aerolux::plugin_host
