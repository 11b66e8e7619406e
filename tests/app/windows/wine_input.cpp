// A user's mouse and keyboard on the desktop, through the desktop's own input, so that a test
// reaches the notification area and the menus as a hand does:
//   wine_input click X Y left|right     moves the pointer to X,Y and clicks there
//   wine_input key up|down|return|escape
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int usage() {
  std::fprintf(stderr, "usage: wine_input click X Y left|right | key up|down|return|escape\n");
  return 2;
}

bool send(INPUT (&input)[2]) { return SendInput(2, input, sizeof(INPUT)) == 2; }

}  // namespace

int main(int argc, char** argv) {
  INPUT input[2] = {};
  if (argc == 5 && std::strcmp(argv[1], "click") == 0) {
    const bool right = std::strcmp(argv[4], "right") == 0;
    if (!SetCursorPos(std::atoi(argv[2]), std::atoi(argv[3]))) return 1;
    // The move is seen before the press, as a hand's would be.
    Sleep(200);
    input[0].type = input[1].type = INPUT_MOUSE;
    input[0].mi.dwFlags = right ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN;
    input[1].mi.dwFlags = right ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP;
    return send(input) ? 0 : 1;
  }
  if (argc == 3 && std::strcmp(argv[1], "key") == 0) {
    const struct {
      const char* name;
      WORD key;
    } keys[] = {{"up", VK_UP}, {"down", VK_DOWN}, {"return", VK_RETURN}, {"escape", VK_ESCAPE}};
    for (const auto& key : keys) {
      if (std::strcmp(argv[2], key.name) != 0) continue;
      input[0].type = input[1].type = INPUT_KEYBOARD;
      input[0].ki.wVk = input[1].ki.wVk = key.key;
      input[1].ki.dwFlags = KEYEVENTF_KEYUP;
      return send(input) ? 0 : 1;
    }
  }
  return usage();
}
