#pragma once

// An in-process stand-in for hidapi: a table of C functions over one FakeHid object, so that the
// device layer can be driven deterministically (queued reports, recorded writes, injected faults).

#include <hidapi/hidapi.h>

#include <QByteArray>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "hid_library.h"

namespace aerolux::test {

struct FakeDevice {
  std::string path;
  std::wstring product = L"Ventaro";
  std::wstring serial = L"";
  std::wstring manufacturer = L"MAVEK";
  bool nullStrings = false;
};

struct FakeHandle {
  std::string path;
  bool nonblocking = false;
  bool closed = false;
  std::chrono::steady_clock::time_point openedAt = std::chrono::steady_clock::now();
  std::deque<QByteArray> reports;
};

class FakeHid {
 public:
  FakeHid();
  ~FakeHid();

  std::vector<FakeDevice> devices;
  std::vector<std::unique_ptr<FakeHandle>> handles;  // every handle ever opened, in order
  std::vector<QByteArray> writes;                    // every written report, as written
  std::vector<std::string> writePaths;               // the device each of them went to
  std::vector<std::chrono::steady_clock::time_point> writeTimes;  // when each was written
  int initCalls = 0;
  bool failInit = false;  // hid_init fails (hid_error tells errorText)
  int exitCalls = 0;
  int exitResult = 0;
  bool failOpen = false;                 // every open fails with errno EIO
  std::map<std::string, int> openErrno;  // opens of these paths fail, leaving this errno
  bool failNonblocking = false;
  bool failRead = false;
  int failWrites = 0;  // the next N writes fail
  int reads = 0;
  std::wstring errorText = L"fake failure";

  int openHandles() const;
  FakeHandle* handleFor(const std::string& path, int nth = 0);
  // Queues one input report on every open handle of the path (the first one if `nth` is given).
  void queueReport(const std::string& path, const QByteArray& report);

  // A library over this fake; `missing` names a function that the library pretends not to have.
  std::shared_ptr<HidLibrary> library(const std::string& missing = {});

  static FakeHid* current();

 private:
  std::vector<hid_device_info*> enumerations_;
};

// A 64-byte frame: the text followed by zero bytes.
QByteArray frame64(const QByteArray& text);

}  // namespace aerolux::test
