/*
 * Loads shared libraries and looks up their exports, through the Windows loader or dlopen. Each
 * way of opening ends in open(), which makes an object only for a handle that loaded, so symbol()
 * and the destructor need no null check. The reason for a failure is fetched right after the
 * failing call, because the system keeps just the latest one.
 */
#include "shared_library.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <mutex>
#include <vector>

namespace aerolux {
namespace {

// The name plugin.dll is bare; ./plugin.dll, /plugin.dll and, on Windows, C:plugin.dll are not.
bool isBareName(const std::filesystem::path& name) {
  return !name.has_parent_path() && !name.has_root_path();
}

#if defined(_WIN32)
std::string lastSystemError() {
  // Read first, since later system calls may replace the code.
  const DWORD code = GetLastError();
  char* text = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = length ? std::string(text, length) : "error " + std::to_string(code);
  if (text) LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) {
    message.pop_back();
  }
  return message;
}

void* load(const std::filesystem::path& path) {
  // An absolute path: the DLL's own folder and System32 for what it needs. A relative one is
  // made absolute first (LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR takes absolute paths only).
  const std::filesystem::path full = std::filesystem::absolute(path);
  return LoadLibraryExW(full.wstring().c_str(), nullptr,
                        LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
}
#else
std::string lastSystemError() {
  // dlerror() returns null when no error is pending, and a std::string must not be built from
  // null.
  const char* text = dlerror();
  return text ? text : "unknown error";
}

// RTLD_NOW resolves the library's undefined symbols at load, so a missing function fails here and
// not at its first call.
void* load(const std::filesystem::path& path) {
  // RTLD_LOCAL: a plugin's symbols stay its own and cannot clash with another plugin's.
  return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}
#endif

}  // namespace

std::unique_ptr<SharedLibrary> SharedLibrary::open(const std::filesystem::path& path,
                                                   std::string* error) {
  void* handle = load(path);
  if (!handle) {
    if (error) *error = lastSystemError();
    return nullptr;
  }
  return std::unique_ptr<SharedLibrary>(new SharedLibrary(handle, path));
}

std::unique_ptr<SharedLibrary> SharedLibrary::openByName(const std::filesystem::path& name,
                                                         std::string* error) {
#if defined(_WIN32)
  if (isBareName(name)) return open(applicationDir() / name, error);
#else
  (void)isBareName;  // dlopen itself searches the library path for a bare name
#endif
  return open(name, error);
}

SharedLibrary* SharedLibrary::openForRun(const std::filesystem::path& name, std::string* error) {
  // Neither the list nor its libraries are ever destroyed; the pointer to it is a global.
  static std::mutex guard;
  static auto* const kept = new std::vector<std::unique_ptr<SharedLibrary>>;
  auto opened = openByName(name, error);
  if (!opened) return nullptr;
  const std::lock_guard lock(guard);
  // A growing vector moves the owning pointers and not the libraries, so pointers returned earlier
  // stay valid. The same name opened twice gets two entries.
  kept->push_back(std::move(opened));
  return kept->back().get();
}

// Addresses obtained from symbol() must not be used after this.
SharedLibrary::~SharedLibrary() {
#if defined(_WIN32)
  FreeLibrary(static_cast<HMODULE>(handle_));
#else
  dlclose(handle_);
#endif
}

void* SharedLibrary::symbol(const char* name, std::string* error) const {
#if defined(_WIN32)
  void* address = reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
#else
  // Clears an older error, so that lastSystemError() reports on this lookup.
  dlerror();
  void* address = dlsym(handle_, name);
#endif
  if (!address && error) *error = lastSystemError();
  return address;
}

std::filesystem::path SharedLibrary::applicationDir() {
#if defined(_WIN32)
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
    if (n == 0) return {};
    // A full buffer means a cut path. With MAX_PATH at 260, a path of 300 characters fills the
    // first buffer, and the second try with 520 returns it whole.
    if (n < buffer.size())
      return std::filesystem::path(std::wstring(buffer.data(), n)).parent_path();
    buffer.resize(buffer.size() * 2);
  }
#else
  std::error_code ignored;
  // When the link cannot be read the path is empty, and so is the result.
  return std::filesystem::read_symlink("/proc/self/exe", ignored).parent_path();
#endif
}

std::string SharedLibrary::fileName(std::string_view name, std::optional<int> version) {
#if defined(_WIN32)
  (void)version;
  return std::string(name) + ".dll";
#elif defined(__APPLE__)
  (void)version;
  return "lib" + std::string(name) + ".dylib";
#else
  std::string file = "lib" + std::string(name) + ".so";
  // The test is for presence, not for zero: foo with version 0 gives libfoo.so.0.
  if (version) file += "." + std::to_string(*version);
  return file;
#endif
}

}  // namespace aerolux
