#pragma once

// A shared library opened by path, closed when the object goes.

#include <filesystem>
#include <memory>
#include <string>

namespace aerolux::plugin_host {

class SharedLibrary {
 public:
  // Null on failure, with the system's reason in *error.
  static std::unique_ptr<SharedLibrary> open(const std::filesystem::path& path, std::string* error);
  ~SharedLibrary();
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  // Null when the library has no such export, with the reason in *error.
  void* symbol(const char* name, std::string* error) const;

  const std::filesystem::path& path() const { return path_; }

 private:
  SharedLibrary(void* handle, std::filesystem::path path)
      : handle_(handle), path_(std::move(path)) {}

  void* handle_;
  std::filesystem::path path_;
};

}  // namespace aerolux::plugin_host
