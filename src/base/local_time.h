#pragma once

#include <ctime>

namespace aerolux {

// The calendar time of `t` in the local time zone, without the shared buffer of std::localtime.
std::tm localTime(std::time_t t);

}  // namespace aerolux
