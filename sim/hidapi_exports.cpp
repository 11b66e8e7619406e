// The hidapi C interface, served by the simulator. Only these functions and the control API leave
// the library (exports.map); everything else is hidden.

#pragma GCC visibility push(default)
#include <hidapi/hidapi.h>
#pragma GCC visibility pop

#include <algorithm>
#include <chrono>
#include <thread>

#include "simulator.h"

using aerolux::sim::monotonicMicros;
using aerolux::sim::Simulator;

namespace {

using Lock = std::lock_guard<std::mutex>;

// A blocking read sleeps in slices, so that an unplug or a close from another thread is noticed.
constexpr int64_t kMaxSleepUs = 10000;

// Polls the simulator until there is something to return. The mutex is held only around each read
// call and not during the sleep, so other exported functions can run while a long wait goes on.
// With useHandleMode an empty read returns at once if the handle is nonblocking; without it that
// flag is ignored and milliseconds decides.
int readWithTimeout(hid_device* dev, unsigned char* data, size_t length, int milliseconds,
                    bool useHandleMode) {
  // A negative timeout becomes INT64_MAX, which the clock will not reach, so such a wait has no
  // time limit.
  const int64_t deadline =
      milliseconds < 0 ? INT64_MAX : monotonicMicros() + int64_t(milliseconds) * 1000;
  for (;;) {
    Simulator::ReadWait wait;
    int n = 0;
    {
      Lock lock(Simulator::mutex());
      n = Simulator::instance().read(dev, data, length, wait);
    }
    // Nonzero ends the wait, be it a byte count or hidapi's -1 for an error.
    if (n != 0) return n;
    if (useHandleMode && !wait.blocking) return 0;
    // A timeout of zero is a single poll that never sleeps.
    if (!useHandleMode && milliseconds == 0) return 0;
    const int64_t now = monotonicMicros();
    if (now >= deadline) return 0;
    // Takes the shortest of the untilDueUs hint, the slice and the time left, but at least 100 us
    // so that a hint of zero cannot make the loop spin. A 25 ms timeout with nothing due sleeps
    // for about 10, 10 and 5 ms.
    const int64_t sleep =
        std::max<int64_t>(100, std::min({wait.untilDueUs, kMaxSleepUs,
                                         deadline == INT64_MAX ? kMaxSleepUs : deadline - now}));
    std::this_thread::sleep_for(std::chrono::microseconds(sleep));
  }
}

}  // namespace

extern "C" {

int HID_API_EXPORT HID_API_CALL hid_init(void) {
  Lock lock(Simulator::mutex());
  return Simulator::instance().init();
}

int HID_API_EXPORT HID_API_CALL hid_exit(void) {
  Lock lock(Simulator::mutex());
  return Simulator::instance().exit();
}

struct hid_device_info HID_API_EXPORT* HID_API_CALL hid_enumerate(unsigned short vendor_id,
                                                                  unsigned short product_id) {
  Lock lock(Simulator::mutex());
  return Simulator::instance().enumerate(vendor_id, product_id);
}

void HID_API_EXPORT HID_API_CALL hid_free_enumeration(struct hid_device_info* devs) {
  Lock lock(Simulator::mutex());
  Simulator::instance().freeEnumeration(devs);
}

HID_API_EXPORT hid_device* HID_API_CALL hid_open_path(const char* path) {
  Lock lock(Simulator::mutex());
  return Simulator::instance().openPath(path);
}

int HID_API_EXPORT HID_API_CALL hid_set_nonblocking(hid_device* dev, int nonblock) {
  Lock lock(Simulator::mutex());
  return Simulator::instance().setNonblocking(dev, nonblock);
}

int HID_API_EXPORT HID_API_CALL hid_read(hid_device* dev, unsigned char* data, size_t length) {
  return readWithTimeout(dev, data, length, -1, true);
}

int HID_API_EXPORT HID_API_CALL hid_read_timeout(hid_device* dev, unsigned char* data,
                                                 size_t length, int milliseconds) {
  return readWithTimeout(dev, data, length, milliseconds, false);
}

int HID_API_EXPORT HID_API_CALL hid_write(hid_device* dev, const unsigned char* data,
                                          size_t length) {
  Lock lock(Simulator::mutex());
  return Simulator::instance().write(dev, data, length);
}

void HID_API_EXPORT HID_API_CALL hid_close(hid_device* dev) {
  Lock lock(Simulator::mutex());
  Simulator::instance().close(dev);
}

HID_API_EXPORT const wchar_t* HID_API_CALL hid_error(hid_device* dev) {
  Lock lock(Simulator::mutex());
  return Simulator::instance().error(dev);
}

}  // extern "C"
