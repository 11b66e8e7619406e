/*
 * Evaluates Windows version tests against a version held in one process-wide optional.
 * VerSetConditionMask packs a comparison condition for one field into a 64-bit mask, and
 * VerifyVersionInfoW reads the conditions back out of it; both compute the position with shiftOf,
 * so they agree on the layout. The two WinverCompat functions fill and empty the optional, and
 * while it is empty verification fails whatever is asked.
 */
#include "winver_compat.h"

#include <optional>

namespace {

struct ReportedVersion {
  DWORD major;
  DWORD minor;
  WORD servicePackMajor;
  WORD servicePackMinor;
};

std::optional<ReportedVersion> reported;

constexpr int kBitsPerCondition = 3;

// Each type bit has its three condition bits at the bit's own index.
int shiftOf(DWORD typeBit) {
  // The loop looks for the lowest set bit and would not end for zero, so callers pass a single
  // nonzero bit. VER_SERVICEPACKMAJOR (0x20) has index 5 and gives a shift of 15.
  int index = 0;
  while (!((typeBit >> index) & 1)) ++index;
  return index * kBitsPerCondition;
}

BYTE conditionFor(DWORDLONG conditionMask, DWORD typeBit) {
  return static_cast<BYTE>((conditionMask >> shiftOf(typeBit)) & 0x07);
}

// Returns whether `actual condition wanted` holds; nullopt for a condition that has no meaning
// for a version field.
std::optional<bool> compare(DWORD actual, DWORD wanted, BYTE condition) {
  switch (condition) {
    case VER_EQUAL:
      return actual == wanted;
    case VER_GREATER:
      return actual > wanted;
    case VER_GREATER_EQUAL:
      return actual >= wanted;
    case VER_LESS:
      return actual < wanted;
    case VER_LESS_EQUAL:
      return actual <= wanted;
    default:
      return std::nullopt;
  }
}

}  // namespace

extern "C" {

ULONGLONG VerSetConditionMask(ULONGLONG conditionMask, DWORD typeMask, BYTE condition) {
  condition &= 0x07;
  if (!typeMask || !condition) return conditionMask;
  static constexpr DWORD kByPrecedence[] = {
      VER_PRODUCT_TYPE, VER_SUITENAME,   VER_SERVICEPACKMAJOR, VER_SERVICEPACKMINOR,
      VER_PLATFORMID,   VER_BUILDNUMBER, VER_MAJORVERSION,     VER_MINORVERSION};
  for (DWORD bit : kByPrecedence) {
    // Conditions are ORed in, so giving a field twice merges them: VER_EQUAL (1) and then
    // VER_GREATER (2) read back as 3, VER_GREATER_EQUAL.
    if (typeMask & bit) return conditionMask | (ULONGLONG{condition} << shiftOf(bit));
  }
  return conditionMask;
}

BOOL VerifyVersionInfoW(LPOSVERSIONINFOEXW versionInfo, DWORD typeMask, DWORDLONG conditionMask) {
  constexpr DWORD kVersionFields =
      VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR | VER_SERVICEPACKMINOR;
  if (!versionInfo || !typeMask || !conditionMask || (typeMask & ~kVersionFields)) return FALSE;
  if (!reported) return FALSE;

  const struct {
    DWORD bit;
    DWORD actual;
    DWORD wanted;
  } fields[] = {
      {VER_MAJORVERSION, reported->major, versionInfo->dwMajorVersion},
      {VER_MINORVERSION, reported->minor, versionInfo->dwMinorVersion},
      {VER_SERVICEPACKMAJOR, reported->servicePackMajor, versionInfo->wServicePackMajor},
      {VER_SERVICEPACKMINOR, reported->servicePackMinor, versionInfo->wServicePackMinor},
  };
  bool holds = false;
  // With 6.1 reported and 6.2 wanted under VER_GREATER_EQUAL, the equal majors pass the test on,
  // then 1 >= 2 fails and the result is FALSE. The rows must therefore stay in order of
  // significance.
  for (const auto& field : fields) {
    if (!(typeMask & field.bit)) continue;
    const std::optional<bool> result =
        compare(field.actual, field.wanted, conditionFor(conditionMask, field.bit));
    if (!result) return FALSE;
    holds = *result;
    if (field.actual != field.wanted) break;
  }
  return holds ? TRUE : FALSE;
}

void WinverCompatSetReportedVersion(DWORD major, DWORD minor, WORD servicePackMajor,
                                    WORD servicePackMinor) {
  reported = ReportedVersion{major, minor, servicePackMajor, servicePackMinor};
}

void WinverCompatClearReportedVersion(void) { reported.reset(); }
}
