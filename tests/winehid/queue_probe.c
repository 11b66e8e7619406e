/* Runs in the Wine guest of the HID stack test: what a handle on the fan holds when its program
 * reads nothing for a while. It opens the first fan hidapi lists (hidapi.dll beside it, the one
 * the package ships) and reads nothing until the file named by --go exists: the test streams the
 * fan meanwhile, then holds it still and makes the file. The probe then takes what was queued
 * without waiting, says so, and waits for one report more, which the fan sends once it streams
 * again.
 *
 * Each of the fan's frames carries its number (IBAT=n/1000). A queue of the 64 newest reports,
 * the oldest dropped, holds 64 numbers in a row, the lowest above 1 once the fan has sent more
 * than 64, and the next report follows the highest of them. The order they come in is printed,
 * not checked: Wine's HID class driver gives the oldest of a full queue last.
 *
 * Prints one "queue: ok" or "queue: FAIL" line per check; the exit status is 0 only when all
 * passed. */

#include <hidapi/hidapi.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

enum { kVendorId = 0x0716, kReportSize = 64, kExpectedDepth = 64 };

static int failures = 0;

static void check(int passed, const char* what) {
  printf("queue: %s %s\n", passed ? "ok  " : "FAIL", what);
  if (!passed) ++failures;
}

/* The frame number of a telemetry report, or -1 when it has none. */
static long frameNumber(const unsigned char* report, int length) {
  char text[kReportSize + 1];
  memcpy(text, report, (size_t)length);
  text[length] = 0;
  const char* field = strstr(text, "IBAT=");
  unsigned whole = 0;
  unsigned thousandths = 0;
  if (!field || sscanf(field, "IBAT=%u.%3u", &whole, &thousandths) != 2) return -1;
  return (long)whole * 1000 + (long)thousandths;
}

static int compareNumbers(const void* a, const void* b) {
  const long x = *(const long*)a;
  const long y = *(const long*)b;
  return (x > y) - (x < y);
}

int main(int argc, char** argv) {
  if (argc != 3 || strcmp(argv[1], "--go") != 0) {
    fprintf(stderr, "usage: queue_probe --go FILE\n");
    return 2;
  }
  const char* go = argv[2];
  if (hid_init() != 0) {
    printf("queue: FAIL hid_init: %ls\n", hid_error(NULL));
    return 1;
  }
  struct hid_device_info* devices = hid_enumerate(kVendorId, 0);
  if (!devices) {
    printf("queue: FAIL no fan listed (%ls)\n", hid_error(NULL));
    return 1;
  }
  hid_device* fan = hid_open_path(devices->path);
  hid_free_enumeration(devices);
  if (!fan) {
    printf("queue: FAIL open: %ls\n", hid_error(NULL));
    return 1;
  }

  printf("queue: open, reading nothing until %s exists\n", go);
  fflush(stdout);
  for (int waited = 0; GetFileAttributesA(go) == INVALID_FILE_ATTRIBUTES; waited += 100) {
    if (waited > 120000) {
      printf("queue: FAIL %s did not appear\n", go);
      hid_close(fan);
      return 1;
    }
    Sleep(100);
  }
  enum { kMost = 1024 };
  static long numbers[kMost];
  int queued = 0;
  unsigned char report[kReportSize];
  for (;;) {
    const int length = hid_read_timeout(fan, report, sizeof report, 0);
    if (length < 0) {
      printf("queue: FAIL read: %ls\n", hid_error(fan));
      hid_close(fan);
      return 1;
    }
    if (length == 0 || queued == kMost) break;
    numbers[queued++] = frameNumber(report, length);
  }
  /* In the order they came, as runs ("606-668 605"). */
  printf("queue: taken: %d reports queued, frames", queued);
  for (int i = 0; i < queued;) {
    int end = i;
    while (end + 1 < queued && numbers[end + 1] == numbers[end] + 1) ++end;
    if (end == i) {
      printf(" %ld", numbers[i]);
    } else {
      printf(" %ld-%ld", numbers[i], numbers[end]);
    }
    i = end + 1;
  }
  printf("\n");
  fflush(stdout);
  const int length = hid_read_timeout(fan, report, sizeof report, 30000);
  const long next = length > 0 ? frameNumber(report, length) : -1;
  printf("queue: the next report: frame %ld\n", next);

  qsort(numbers, (size_t)queued, sizeof numbers[0], compareNumbers);
  int contiguous = queued > 0 && numbers[0] >= 0;
  for (int i = 1; i < queued; ++i) {
    if (numbers[i] != numbers[i - 1] + 1) contiguous = 0;
  }
  const long oldest = queued > 0 ? numbers[0] : -1;
  const long newest = queued > 0 ? numbers[queued - 1] : -1;
  check(queued == kExpectedDepth, "the handle kept 64 reports");
  check(contiguous, "they are 64 frames in a row, each once");
  check(oldest > 1, "the oldest reports were dropped");
  check(next == newest + 1, "they are the newest: the next report follows the newest of them");
  hid_close(fan);
  hid_exit();
  return failures ? 1 : 0;
}
