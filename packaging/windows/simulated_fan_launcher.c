// Starts the console beside this program with the device simulator beside it as its hidapi
// library: a Start menu shortcut cannot set the environment, and the console takes that library
// from AEROLUX_HIDAPI. Arguments are passed on unchanged.
#include <wchar.h>
#include <windows.h>

enum { kPathCapacity = 32768 };

// error: a Windows error code, or 0 where Windows reported none.
static void showFailure(const wchar_t* what, const wchar_t* path, DWORD error) {
  wchar_t reason[512] = L"";
  if (error != 0) {
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, error, 0,
                   reason, sizeof reason / sizeof reason[0], NULL);
  }
  wchar_t text[kPathCapacity + 1024];
  swprintf(text, sizeof text / sizeof text[0], L"%ls\n%ls\n\n%ls", what, path, reason);
  MessageBoxW(NULL, text, L"Aerolux (simulated fan)", MB_OK | MB_ICONERROR);
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, PWSTR arguments, int show) {
  (void)instance;
  (void)previous;
  (void)show;
  static wchar_t folder[kPathCapacity];
  const DWORD length = GetModuleFileNameW(NULL, folder, kPathCapacity);
  wchar_t* slash = length > 0 && length < kPathCapacity ? wcsrchr(folder, L'\\') : NULL;
  if (!slash) {
    showFailure(L"Could not find the folder of this program.", L"", GetLastError());
    return 1;
  }
  *slash = L'\0';

  static wchar_t simulator[kPathCapacity];
  static wchar_t console[kPathCapacity];
  if (swprintf(simulator, kPathCapacity, L"%ls\\aerolux-sim.dll", folder) < 0 ||
      swprintf(console, kPathCapacity, L"%ls\\aerolux.exe", folder) < 0) {
    showFailure(L"The folder of this program has too long a name:", folder, 0);
    return 1;
  }
  if (GetFileAttributesW(simulator) == INVALID_FILE_ATTRIBUTES) {
    showFailure(L"The device simulator is missing:", simulator, GetLastError());
    return 1;
  }
  SetEnvironmentVariableW(L"AEROLUX_HIDAPI", simulator);

  static wchar_t commandLine[kPathCapacity];
  // arguments: this program's command line after its own name, as Windows split it.
  if (swprintf(commandLine, kPathCapacity, L"\"%ls\" %ls", console, arguments) < 0) {
    showFailure(L"The command line is too long for:", console, 0);
    return 1;
  }
  // The console opens as the shortcut asks (normal, minimised or maximised).
  STARTUPINFOW startup;
  GetStartupInfoW(&startup);
  PROCESS_INFORMATION process;
  if (!CreateProcessW(console, commandLine, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process)) {
    showFailure(L"Could not start the console:", console, GetLastError());
    return 1;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return 0;
}
