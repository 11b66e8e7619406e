// `head -n N` for the tests, on every platform: reads N lines from standard input, then exits,
// closing the pipe while the writer is still writing.

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  int lines = argc > 1 ? std::atoi(argv[1]) : 1;
  for (int c; lines > 0 && (c = std::getchar()) != EOF;) {
    if (c == '\n') --lines;
  }
  return 0;
}
