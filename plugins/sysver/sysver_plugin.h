#pragma once

// The platform-version plugin: answers "getPlatformVersion" on the channel "sysver" with the
// Windows generation the process runs on.

#include <memory>

#include "aerolux_plugin.h"
#include "aerolux_plugin_api.h"

#if defined(_WIN32)
#define SYSVER_PLUGIN_EXPORT __declspec(dllexport)
#else
#define SYSVER_PLUGIN_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {
// The library's one export: registers the plugin with the host's registrar.
SYSVER_PLUGIN_EXPORT void SysverPluginCApiRegisterWithRegistrar(AeroluxRegistrar* registrar);
}

namespace sysver {

class SysverPlugin : public aerolux::plugin::Plugin {
 public:
  static void registerWithRegistrar(aerolux::plugin::PluginRegistrar& registrar);

  // True when the running system's version is at least major.minor with that service pack.
  static bool versionAtLeast(unsigned major, unsigned minor, unsigned servicePackMajor);

  void onMethodCall(const aerolux::plugin::MethodCall& call,
                    std::unique_ptr<aerolux::plugin::MethodResult> result);
};

}  // namespace sysver
