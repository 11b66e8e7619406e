#pragma once

// A shared library opened by path, closed when the object goes. Plain C++ (no Qt), so that the
// plugin host and the Windows test host build from the same file.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace aerolux {

class SharedLibrary {
 public:
  // Opens the library at `path` as given. On Windows the DLLs it needs are looked for in its own
  // folder and the system folder only, never in the current directory or PATH. Null on failure,
  // with the system's reason in *error.
  static std::unique_ptr<SharedLibrary> open(const std::filesystem::path& path, std::string* error);
  // A bare file name: on Windows the file of that name in the application's own folder (a DLL
  // planted in the folder a user opens a file from is never loaded); elsewhere the system's
  // usual search for libraries. A name with a folder in it is opened as given.
  static std::unique_ptr<SharedLibrary> openByName(const std::filesystem::path& name,
                                                   std::string* error);
  // Opens the library (as openByName) for the rest of the run and never closes it: for one whose
  // functions and state are used until exit, hidapi's and the simulator's (unloaded before a leak
  // checker looks at exit, a library takes the owners of its memory with it). Every such library
  // stays reachable from a global, so that checker sees its blocks as owned. Null on failure, with
  // the reason in *error.
  static SharedLibrary* openForRun(const std::filesystem::path& name, std::string* error);
  ~SharedLibrary();
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  // Null when the library has no such export, with the reason in *error.
  void* symbol(const char* name, std::string* error) const;

  const std::filesystem::path& path() const { return path_; }

  // The folder of the running program.
  static std::filesystem::path applicationDir();

  // The platform's file name of the library `name`: "lib<name>.so" on Linux, with ".<version>"
  // after it when a version is given (the name the run-time linker looks for); "<name>.dll" on
  // Windows and "lib<name>.dylib" on macOS, whose unversioned names are the ones installed.
  static std::string fileName(std::string_view name, std::optional<int> version = {});

 private:
  SharedLibrary(void* handle, std::filesystem::path path)
      : handle_(handle), path_(std::move(path)) {}

  void* handle_;
  std::filesystem::path path_;
};

}  // namespace aerolux
