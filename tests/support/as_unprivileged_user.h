#pragma once

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>

namespace aerolux::test {

// Gives up root for good in this process, as the unprivileged uid 65534 (nobody) without any
// group; true when root cannot be taken back. Only system calls: it may run between a fork and an
// exec.
inline bool dropRoot() {
  constexpr uid_t kNobody = 65534;
  return ::setgroups(0, nullptr) == 0 && ::setresgid(kNobody, kNobody, kNobody) == 0 &&
         ::setresuid(kNobody, kNobody, kNobody) == 0 && ::setuid(0) != 0;
}

// Runs `check` as a user without root's right to open any node: as this user when it is not
// root, else in a child process that gives up root for the unprivileged uid 65534 (nobody) and
// exits with the answer. nullopt: the child could not drop root.
inline std::optional<bool> asUnprivilegedUser(const std::function<bool()>& check) {
  if (::geteuid() != 0) return check();
  const pid_t child = ::fork();
  if (child == 0) ::_exit(!dropRoot() ? 2 : check() ? 0 : 1);
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) == 2) {
    return std::nullopt;
  }
  return WEXITSTATUS(status) == 0;
}

}  // namespace aerolux::test
