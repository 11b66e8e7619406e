#pragma once

// Ctrl-C for a child process, as a terminal gives it: SIGINT on POSIX; on Windows Ctrl-Break to
// the child's own process group (Ctrl-C cannot be aimed at one process), which the program's
// console handler takes like Ctrl-C.

#include <QProcess>

#if defined(_WIN32)
#include <windows.h>
#else
#include <signal.h>
#endif

namespace aerolux::test {

// Call before start().
inline void makeInterruptible(QProcess& process) {
#if defined(_WIN32)
  // Console events travel between processes that share a console; a test run from CTest may
  // have none, so it gets one that the child inherits.
  if (GetConsoleWindow() == nullptr) AllocConsole();
  process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments* arguments) {
    arguments->flags |= CREATE_NEW_PROCESS_GROUP;
  });
#else
  (void)process;
#endif
}

inline bool interrupt(const QProcess& process) {
#if defined(_WIN32)
  return GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, DWORD(process.processId())) != 0;
#else
  return ::kill(pid_t(process.processId()), SIGINT) == 0;
#endif
}

}  // namespace aerolux::test
