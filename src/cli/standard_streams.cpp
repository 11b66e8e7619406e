#include "standard_streams.h"

#include <errno.h>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#else
#include <signal.h>
#endif

namespace aerolux::cli {

void prepareStandardStreams() {
#if defined(_WIN32)
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#else
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
#endif
}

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
