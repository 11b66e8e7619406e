#include "answer_output.h"

#include <cstdio>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace aerolux {

#if defined(_WIN32)

namespace {

bool hasStream(DWORD which) {
  const HANDLE handle = GetStdHandle(which);
  return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

// Points the streams that lead nowhere at the console of the program that started this one;
// false when there is none (started from Explorer or a shortcut).
bool reachStreams() {
  const bool out = hasStream(STD_OUTPUT_HANDLE);
  const bool err = hasStream(STD_ERROR_HANDLE);
  if (out && err) return true;
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return false;
  if (!out && !std::freopen("CONOUT$", "w", stdout)) return false;
  if (!err && !std::freopen("CONOUT$", "w", stderr)) return false;
  return true;
}

}  // namespace

int giveAnswer(const CommandLineAnswer& answer) {
  if (answer.action == CommandLineAnswer::Action::Run) return 0;
  if (reachStreams()) return printAnswer(answer, stdout, stderr);
  // Before the application exists there is no loop to keep running: the box is all there is.
  const bool refused = answer.action == CommandLineAnswer::Action::Refuse;
  MessageBoxW(nullptr, reinterpret_cast<const wchar_t*>(answer.text.trimmed().utf16()), L"aerolux",
              MB_OK | (refused ? MB_ICONERROR : MB_ICONINFORMATION));
  return answer.status;
}

#else

int giveAnswer(const CommandLineAnswer& answer) { return printAnswer(answer, stdout, stderr); }

#endif

}  // namespace aerolux
