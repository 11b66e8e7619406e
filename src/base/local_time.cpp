#include "local_time.h"

namespace aerolux {

std::tm localTime(std::time_t t) {
  std::tm local{};
#if defined(_WIN32)
  localtime_s(&local, &t);  // the C11 annex's argument order, as Microsoft's C library has it
#else
  localtime_r(&t, &local);
#endif
  return local;
}

}  // namespace aerolux
