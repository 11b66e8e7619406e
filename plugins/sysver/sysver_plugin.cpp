#include "sysver_plugin.h"

#include <string>
#include <string_view>

#if defined(_WIN32)
#include <windows.h>
#else
#include "winver_compat.h"
#endif

namespace sysver {

void SysverPlugin::registerWithRegistrar(aerolux::plugin::PluginRegistrar& registrar) {
  aerolux::plugin::MethodChannel channel(registrar.messenger(), "sysver");
  auto plugin = std::make_unique<SysverPlugin>();
  // The registrar owns the plugin and outlives the handler it installed, so a plain pointer is
  // enough here.
  SysverPlugin* target = plugin.get();
  channel.setMethodCallHandler([target](const aerolux::plugin::MethodCall& call,
                                        std::unique_ptr<aerolux::plugin::MethodResult> result) {
    target->onMethodCall(call, std::move(result));
  });
  // A registrar that could not take the plugin has destroyed it already; its handler must go too.
  if (!registrar.addPlugin(std::move(plugin))) channel.setMethodCallHandler(nullptr);
}

static_assert(sizeof(OSVERSIONINFOEXW) == 284, "the version structure has its Windows layout");

bool SysverPlugin::versionAtLeast(unsigned major, unsigned minor, unsigned servicePackMajor) {
  OSVERSIONINFOEXW info{};
  info.dwOSVersionInfoSize = sizeof(info);
  info.dwMajorVersion = major;
  info.dwMinorVersion = minor;
  info.wServicePackMajor = static_cast<WORD>(servicePackMajor);
  DWORDLONG conditions = 0;
  conditions = VerSetConditionMask(conditions, VER_MAJORVERSION, VER_GREATER_EQUAL);
  conditions = VerSetConditionMask(conditions, VER_MINORVERSION, VER_GREATER_EQUAL);
  conditions = VerSetConditionMask(conditions, VER_SERVICEPACKMAJOR, VER_GREATER_EQUAL);
  return VerifyVersionInfoW(&info, VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR,
                            conditions) != FALSE;
}

void SysverPlugin::onMethodCall(const aerolux::plugin::MethodCall& call,
                                std::unique_ptr<aerolux::plugin::MethodResult> result) {
  if (call.methodName() != std::string_view("getPlatformVersion")) {
    result->notImplemented();
    return;
  }
  std::string answer = "Windows ";
  if (versionAtLeast(10, 0, 0)) {
    answer += "10+";
  } else if (versionAtLeast(6, 2, 0)) {
    answer += "8";
  } else if (versionAtLeast(6, 1, 0)) {
    answer += "7";
  }
  result->success(answer);
}

}  // namespace sysver

extern "C" void SysverPluginCApiRegisterWithRegistrar(AeroluxRegistrar* registrar) {
  aerolux::plugin::PluginRegistrar view(registrar);
  if (!view.compatible()) return;
  try {
    sysver::SysverPlugin::registerWithRegistrar(view);
  } catch (...) {
    // Out of memory while registering: the host goes on without the plugin.
  }
}
