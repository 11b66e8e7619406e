#pragma once

// What the tests do differently on Linux and on Windows, side by side: what only POSIX has, and a
// file size limit that makes writes fail as a full disk does.

#if !defined(_WIN32)
#include <signal.h>
#include <sys/resource.h>
#endif

namespace aerolux::test {

// What only a POSIX system has (/dev/full, a shell with ulimit, bash completion): the tests that
// need it are skipped on Windows with this reason.
#if defined(_WIN32)
inline constexpr bool kPosix = false;
#else
inline constexpr bool kPosix = true;
#endif
inline constexpr const char* kPosixOnly = "needs what only a POSIX system has";

// While it lives, files of this process cannot grow past `bytes`: a write beyond fails (EFBIG)
// the way one on a full disk does (ENOSPC). Windows has no such per-process limit, so there the
// tests that need one say so and are skipped.
class FileSizeLimit {
 public:
  static constexpr bool kAvailable =
#if defined(_WIN32)
      false;
#else
      true;
#endif
  static constexpr const char* kMissing = "Windows has no per-process file size limit";

  explicit FileSizeLimit(long long bytes) {
#if !defined(_WIN32)
    getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead of a signal
    rlimit small = saved_;
    small.rlim_cur = rlim_t(bytes);
    ok_ = setrlimit(RLIMIT_FSIZE, &small) == 0;
#else
    (void)bytes;
#endif
  }
  ~FileSizeLimit() { lift(); }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  bool ok() const { return ok_; }
  void lift() {
#if !defined(_WIN32)
    if (lifted_) return;
    lifted_ = true;
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, previous_);
#endif
  }

 private:
  bool ok_ = false;
#if !defined(_WIN32)
  bool lifted_ = false;
  rlimit saved_{};
  void (*previous_)(int) = nullptr;
#endif
};

}  // namespace aerolux::test
