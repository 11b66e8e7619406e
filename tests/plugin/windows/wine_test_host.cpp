// A tiny Windows host for the plugin: the real host code, built with mingw-w64, loads
// sysver_plugin.dll from beside itself, asks it on its channel and prints the answer. It checks
// what does not depend on the Windows version itself and exits non-zero when that fails; the
// script that runs it under Wine checks the answer against the configured version.

#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include "plugin_call.h"
#include "plugin_host.h"

namespace {

using aerolux::codec::EncodableList;
using aerolux::codec::ReplyKind;
using aerolux::plugin_test::callMethod;
using aerolux::plugin_test::successText;

std::filesystem::path exeDir() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  return std::filesystem::path(std::wstring(path, length)).parent_path();
}

}  // namespace

int main() {
  std::cout << "host: started" << std::endl;
  // What the system tells this process, which depends on its manifest; for the log only.
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  if (GetVersionExW(&info)) {
    std::cout << "host: GetVersionEx " << info.dwMajorVersion << "." << info.dwMinorVersion
              << std::endl;
  }
#pragma GCC diagnostic pop

  auto host = aerolux::plugin_host::startPluginHost(exeDir(), std::cerr);
  if (!host) return 3;

  int failures = 0;
  const auto answer = successText(callMethod(*host, "sysver", "getPlatformVersion"));
  if (!answer) {
    std::cout << "FAIL: getPlatformVersion was not answered with one text" << std::endl;
    return 1;
  }
  std::cout << "answer: [" << *answer << "]" << std::endl;

  const auto withArguments =
      successText(callMethod(*host, "sysver", "getPlatformVersion", EncodableList{1, "x"}));
  if (withArguments != answer) {
    std::cout << "FAIL: the answer changes with arguments" << std::endl;
    ++failures;
  }
  for (const char* other : {"getplatformversion", "getPlatformVersion2"}) {
    const auto outcome = callMethod(*host, "sysver", other);
    if (outcome.replies != 1 || outcome.reply.kind != ReplyKind::notImplemented) {
      std::cout << "FAIL: " << other << " is not answered as not implemented" << std::endl;
      ++failures;
    }
  }
  host.reset();
  std::cout << "host: done" << std::endl;
  return failures ? 1 : 0;
}
