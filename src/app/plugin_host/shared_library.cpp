/*
 * Wraps the platform's loader calls in an object that exists only for a library that opened, so
 * the other members use the handle unchecked. lastSystemError turns failures into text; it reads
 * the system's last-error state and so must run straight after the call that failed. Addresses
 * from symbol() must not be used once the object is gone.
 */
#include "shared_library.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace aerolux::plugin_host {
namespace {

#if defined(_WIN32)
std::string lastSystemError() {
  const DWORD code = GetLastError();
  char* text = nullptr;
  // IGNORE_INSERTS leaves placeholders such as %1 in the text, since no arguments are given for
  // them. The system allocates the buffer, hence LocalFree.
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
#else
std::string lastSystemError() {
  const char* text = dlerror();
  return text ? text : "unknown error";
}
#endif

}  // namespace

std::unique_ptr<SharedLibrary> SharedLibrary::open(const std::filesystem::path& path,
                                                   std::string* error) {
#if defined(_WIN32)
  void* handle = LoadLibraryW(path.wstring().c_str());
#else
  // RTLD_LOCAL: a plugin's symbols stay its own and cannot clash with another plugin's.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
#endif
  if (!handle) {
    if (error) *error = lastSystemError();
    return nullptr;
  }
  return std::unique_ptr<SharedLibrary>(new SharedLibrary(handle, path));
}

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
  // Clears an older error, so that the text read after a failed dlsym belongs to this lookup.
  dlerror();
  void* address = dlsym(handle_, name);
#endif
  if (!address && error) *error = lastSystemError();
  return address;
}

}  // namespace aerolux::plugin_host
