#include "plugin_host.h"

#include <exception>
#include <ostream>
#include <system_error>

namespace aerolux::plugin_host {
namespace {

constexpr const char* kSysverExport = "SysverPluginCApiRegisterWithRegistrar";

// Where an installation keeps its libraries, relative to its executable.
#ifdef AEROLUX_PLUGIN_INSTALL_DIR
constexpr const char* kInstallLibraryDir = AEROLUX_PLUGIN_INSTALL_DIR;
#else
constexpr const char* kInstallLibraryDir = "../lib";
#endif

}  // namespace

std::string sysverPluginFileName() { return SharedLibrary::fileName("sysver_plugin"); }

std::filesystem::path installedLibraryDir(const std::filesystem::path& exeDir) {
  // With the default ../lib, /opt/app/bin becomes /opt/app/lib. An absolute install directory
  // replaces exeDir altogether, as path's operator/ does.
  return (exeDir / kInstallLibraryDir).lexically_normal();
}

PluginHost::PluginHost(std::unique_ptr<SharedLibrary> library)
    : library_(std::move(library)),
      messenger_(std::make_unique<Messenger>()),
      registrar_(std::make_unique<Registrar>(*messenger_)) {}

PluginHost::~PluginHost() {
  // The registrar's destructor calls the messenger and the plugin's own release functions, so both
  // the messenger and the library must outlive it.
  registrar_.reset();
  messenger_.reset();
  library_.reset();
}

std::unique_ptr<PluginHost> PluginHost::load(const std::filesystem::path& library,
                                             const char* registerExport, std::string* error) {
  std::string reason;
  auto opened = SharedLibrary::open(library, &reason);
  if (!opened) {
    if (error) *error = "cannot load " + library.string() + ": " + reason;
    return nullptr;
  }
  auto registerPlugin =
      reinterpret_cast<AeroluxRegisterFunction>(opened->symbol(registerExport, &reason));
  if (!registerPlugin) {
    if (error) *error = library.string() + " has no export " + registerExport + ": " + reason;
    return nullptr;
  }
  std::unique_ptr<PluginHost> host(new PluginHost(std::move(opened)));
  registerPlugin(host->registrar_->handle());
  return host;
}

std::unique_ptr<PluginHost> PluginHost::loadDefault(const std::filesystem::path& exeDir,
                                                    std::string* error) {
  const std::string fileName = sysverPluginFileName();
  const std::filesystem::path candidates[] = {
      exeDir / fileName,
      installedLibraryDir(exeDir) / fileName,
  };
  for (const auto& candidate : candidates) {
    std::error_code ignored;
    // The first file that exists settles the choice: if it fails to load, the next folder is not
    // tried. The error_code overload keeps a failed lookup from throwing; it counts as not found.
    if (std::filesystem::exists(candidate, ignored)) return load(candidate, kSysverExport, error);
  }
  if (error) {
    *error = "plugin " + fileName + " not found in " + candidates[0].parent_path().string() +
             " or " + candidates[1].parent_path().string();
  }
  return nullptr;
}

std::unique_ptr<PluginHost> PluginHost::withRegisterFunction(
    AeroluxRegisterFunction registerPlugin) {
  std::unique_ptr<PluginHost> host(new PluginHost(nullptr));
  registerPlugin(host->registrar_->handle());
  return host;
}

std::unique_ptr<PluginHost> startPluginHost(const std::filesystem::path& exeDir,
                                            std::ostream& console) {
  std::string error;
  try {
    auto host = PluginHost::loadDefault(exeDir, &error);
    if (host) return host;
  } catch (const std::exception& failure) {
    error = failure.what();
  }
  console << "Plugin not loaded: " << error << std::endl;
  return nullptr;
}

}  // namespace aerolux::plugin_host
