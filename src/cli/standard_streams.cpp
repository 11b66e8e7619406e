#include "standard_streams.h"

#include <errno.h>
#include <fcntl.h>

#include <initializer_list>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>

#include <cstdio>
#else
#include <signal.h>
#include <unistd.h>
#endif

namespace aerolux::cli {
namespace {

bool outputClosed = false;

}  // namespace

void prepareStandardStreams() {
#if defined(_WIN32)
  // Without a handle there is nothing to write to; the C library then fails every write.
  const intptr_t handle = _get_osfhandle(1);
  outputClosed = handle == intptr_t(-1) || handle == intptr_t(-2);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#else
  // A stream the program was started without is a free descriptor: the next file, pipe or socket
  // the program opens would take its number, and the output meant for the terminal would go into
  // it. /dev/null holds the place.
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    if (fd == STDOUT_FILENO) outputClosed = true;
    const int null = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != fd) {
      ::dup2(null, fd);
      ::close(null);
    }
  }
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
#endif
}

bool standardOutputWasClosed() { return outputClosed; }

bool readerWentAway(int error) {
#if defined(_WIN32)
  const DWORD code = GetLastError();
  return error == EPIPE ||
         (error == EINVAL && (code == ERROR_NO_DATA || code == ERROR_BROKEN_PIPE));
#else
  return error == EPIPE;
#endif
}

}  // namespace aerolux::cli
