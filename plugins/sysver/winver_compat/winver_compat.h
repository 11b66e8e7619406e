#pragma once

// A small stand-in for the Windows version-check functions on systems that are not Windows, so
// that the plugin's version test is the same code everywhere. It knows no Windows version until
// one is set: by default every test fails. Tests set the version the layer reports.
//
// VerSetConditionMask behaves as the system's: one type bit per call (the highest bit given
// wins), three condition bits per type. VerifyVersionInfoW supports the version fields (major,
// minor, service-pack major and minor), compared most significant first: a field that differs
// from the reported one decides, an equal one passes the test on to the next field given. Any
// other type bit, an empty type or condition mask, or a field without a condition fails.

#include <cstdint>

#if defined(_WIN32)
#error "Windows builds use the system's version functions"
#endif

#define WINVER_COMPAT_EXPORT __attribute__((visibility("default")))

typedef std::uint8_t BYTE;
typedef std::uint16_t WORD;
typedef std::uint32_t DWORD;
typedef std::uint64_t DWORDLONG;
typedef std::uint64_t ULONGLONG;
typedef int BOOL;
typedef char16_t WCHAR;

#ifndef FALSE
#define FALSE 0
#define TRUE 1
#endif

#define VER_MINORVERSION 0x0000001u
#define VER_MAJORVERSION 0x0000002u
#define VER_BUILDNUMBER 0x0000004u
#define VER_PLATFORMID 0x0000008u
#define VER_SERVICEPACKMINOR 0x0000010u
#define VER_SERVICEPACKMAJOR 0x0000020u
#define VER_SUITENAME 0x0000040u
#define VER_PRODUCT_TYPE 0x0000080u

#define VER_EQUAL 1
#define VER_GREATER 2
#define VER_GREATER_EQUAL 3
#define VER_LESS 4
#define VER_LESS_EQUAL 5
#define VER_AND 6
#define VER_OR 7

typedef struct {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
} OSVERSIONINFOEXW, *LPOSVERSIONINFOEXW;

static_assert(sizeof(OSVERSIONINFOEXW) == 284, "laid out as the Windows structure");

extern "C" {

WINVER_COMPAT_EXPORT ULONGLONG VerSetConditionMask(ULONGLONG conditionMask, DWORD typeMask,
                                                   BYTE condition);
WINVER_COMPAT_EXPORT BOOL VerifyVersionInfoW(LPOSVERSIONINFOEXW versionInfo, DWORD typeMask,
                                             DWORDLONG conditionMask);

// The version the layer reports from now on.
WINVER_COMPAT_EXPORT void WinverCompatSetReportedVersion(DWORD major, DWORD minor,
                                                         WORD servicePackMajor,
                                                         WORD servicePackMinor);
// Back to reporting no Windows version.
WINVER_COMPAT_EXPORT void WinverCompatClearReportedVersion(void);
}
