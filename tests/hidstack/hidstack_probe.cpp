// Runs inside the guest of the HID stack test: the console's own device layer against the real
// hidapi (hidraw backend, loaded by file name as the console loads it) and the kernel's hidraw
// driver, with the uhid fan as the device. Every check prints one "probe: ok" or "probe: FAIL"
// line on the serial console; the exit status is 0 only when all passed.
//
// With --simulator it also puts the simulator through the same steps and prints where the two
// differ ("HIDSTACK DIFF"): the simulator stands in for this stack in every other test.
//
// Other runs: --access (run as a user who may not open the fan, and again once the node is the
// user's), --replug-with (the fan unplugged and plugged in again while the console streams from
// it), --fresh-rate (how current the telemetry stays with a fan faster than the console parses).

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "access_help.h"
#include "command_sender.h"
#include "device_errors.h"
#include "device_handle.h"
#include "discovery.h"
#include "fan_recovery.h"
#include "fan_search.h"
#include "hid_access.h"
#include "hid_library.h"
#include "home_store.h"
#include "run_task.h"
#include "telemetry_feed.h"
#include "telemetry_frame.h"
#include "telemetry_history.h"
#include "unhandled_error.h"

using namespace std::chrono_literals;
using aerolux::DeviceHandle;
using aerolux::DeviceInfo;
using aerolux::HidAccess;
using aerolux::TelemetryHistory;
using aerolux::TelemetrySample;
using aerolux::test::runTask;
using aerolux::test::spinFor;
using aerolux::test::spinUntil;

namespace {

struct Options {
  QString serial = QStringLiteral("VTUH01");
  pid_t fanPid = 0;
  QString record;     // the fan's record of the output reports it received
  QString simulator;  // libaerolux-sim.so, for the comparison
  int samples = 8;    // telemetry frames to check before the command
  // With --fresh-rate: only stream from a fan stamping its frames at that rate for freshSeconds,
  // and check that the frames taken after the first 10 s are the newest the fan had sent.
  int freshRate = 0;
  int freshSeconds = 14;
  // With --access denied: run as a user who may not open the fan's node, and check what that user
  // is told; with --access granted: the node was given to the user since, and the fan opens.
  QString access;
  // With --replug-with (the fan program): unplug the fan while streaming, plug another fan and
  // then this one (same serial) in again, and check that the console finds it and streams again.
  QString replugWith;
};

void say(const QString& line) {
  std::printf("%s\n", line.toUtf8().constData());
  std::fflush(stdout);
}

QString quoted(const QString& text) {
  QString out = QStringLiteral("\"");
  for (const QChar c : text) {
    if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
      out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
    } else {
      out += c;
    }
  }
  return out + u'"';
}

class Checks {
 public:
  bool check(bool passed, const QString& what, const QString& detail = {}) {
    if (passed) {
      say(QStringLiteral("probe: ok   ") + what);
    } else {
      ++failures_;
      say(QStringLiteral("probe: FAIL ") + what + (detail.isEmpty() ? QString() : ": " + detail));
    }
    return passed;
  }
  int failures() const { return failures_; }

 private:
  int failures_ = 0;
};

// Stands in for the console's main page: the send log and the busy flag.
class LogHost : public aerolux::CommandHost {
 public:
  bool safelyCtrl() const override { return false; }
  void sendStarted(const QString& line) override {
    busy = true;
    log.prepend(line);
  }
  void sendSucceeded(const QString& suffix) override {
    if (!log.isEmpty()) log.first() += suffix;
  }
  QStringList log;
  bool busy = false;
};

// Every failure nobody awaits, as the console's handler would see it.
QStringList& unhandledErrors() {
  static QStringList errors;
  return errors;
}

// Where the file descriptors of this process that point at a hidraw node lead (a node that was
// removed reads "/dev/hidrawN (deleted)").
QStringList hidrawFdTargets() {
  QStringList targets;
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return {QStringLiteral("(no /proc/self/fd)")};
  while (dirent* entry = readdir(dir)) {
    const QByteArray link = QByteArray("/proc/self/fd/") + entry->d_name;
    char target[256] = {};
    const ssize_t n = readlink(link.constData(), target, sizeof target - 1);
    if (n > 0 && QByteArray(target, int(n)).contains("hidraw")) {
      targets << QString::fromLocal8Bit(target, int(n));
    }
  }
  closedir(dir);
  return targets;
}

int openHidrawFds() { return int(hidrawFdTargets().size()); }

// The hidraw node the kernel gave the device with this serial (HID_UNIQ), from sysfs; empty while
// there is none.
QByteArray hidrawNodeOf(const QString& serial) {
  const QDir hidraw(QStringLiteral("/sys/class/hidraw"));
  for (const QString& name : hidraw.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile uevent(hidraw.filePath(name + QStringLiteral("/device/uevent")));
    if (!uevent.open(QIODevice::ReadOnly)) continue;
    for (const QByteArray& line : uevent.readAll().split('\n')) {
      if (line == "HID_UNIQ=" + serial.toUtf8()) return QByteArray("/dev/") + name.toUtf8();
    }
  }
  return {};
}

// The node's owner and mode, and what open(2) tells this user about it.
QString nodeLine(const QByteArray& path) {
  struct stat node {};
  if (::stat(path.constData(), &node) != 0) {
    return QStringLiteral("%1: %2").arg(QString::fromLocal8Bit(path),
                                        QString::fromLocal8Bit(std::strerror(errno)));
  }
  const int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC);
  const int openErrno = errno;
  if (fd >= 0) ::close(fd);
  return QStringLiteral("%1 mode=%2 owner=%3:%4, open(2) as uid %5: %6")
      .arg(QString::fromLocal8Bit(path))
      .arg(node.st_mode & 07777, 4, 8, QLatin1Char('0'))
      .arg(node.st_uid)
      .arg(node.st_gid)
      .arg(::geteuid())
      .arg(fd >= 0 ? QStringLiteral("opens")
                   : QStringLiteral("%1 (errno %2)")
                         .arg(QString::fromLocal8Bit(std::strerror(openErrno)))
                         .arg(openErrno));
}

QString errorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const aerolux::DeviceError& e) {
    return e.message();
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  }
  return {};
}

QString fieldsLine(const DeviceInfo& d) {
  return QStringLiteral(
             "path=%1 vendor_id=0x%2 product_id=0x%3 serial_number=%4 release_number=0x%5 "
             "manufacturer_string=%6 product_string=%7 usage_page=0x%8 usage=0x%9 "
             "interface_number=%10")
      .arg(quoted(QString::fromLatin1(d.path)))
      .arg(d.vendor_id, 4, 16, QLatin1Char('0'))
      .arg(d.product_id, 4, 16, QLatin1Char('0'))
      .arg(quoted(d.serial_number))
      .arg(d.release_number, 4, 16, QLatin1Char('0'))
      .arg(quoted(d.manufacturer_string), quoted(d.product_string))
      .arg(d.usage_page, 4, 16, QLatin1Char('0'))
      .arg(d.usage, 4, 16, QLatin1Char('0'))
      .arg(d.interface_number);
}

// hidapi's bus type of the first device of the vendor, read through the console's own binding
// (the device layer keeps no bus type).
QString busTypeOf(aerolux::HidLibrary& library) {
  hid_device_info* list = library.enumerate(aerolux::kVendorId, 0);
  if (!list) return QStringLiteral("(no device)");
  const int bus = int(list->bus_type);
  library.freeEnumeration(list);
  switch (bus) {
    case HID_API_BUS_UNKNOWN:
      return QStringLiteral("unknown (0)");
    case HID_API_BUS_USB:
      return QStringLiteral("USB (1)");
    default:
      return QString::number(bus);
  }
}

// The version the loaded hidapi reports of itself; the console binds no such function.
QString hidapiVersion(const QString& fileName) {
  void* handle = dlopen(fileName.toLocal8Bit().constData(), RTLD_NOW | RTLD_NOLOAD);
  if (!handle) return QStringLiteral("(library not loaded)");
  auto version = reinterpret_cast<const char* (*)()>(dlsym(handle, "hid_version_str"));
  const QString text = version ? QString::fromLatin1(version()) : QStringLiteral("(unknown)");
  dlclose(handle);  // drops only the reference RTLD_NOLOAD took
  return text;
}

// What the telemetry of one device brought, read the way the console reads it.
struct Streamed {
  std::shared_ptr<aerolux::TelemetryFeed> feed;
  TelemetryHistory history;
};

// What one HID stack showed in the steps that the comparison looks at.
struct Observed {
  DeviceInfo fan;
  QString readErrorAfterUnplug;
  QString writeErrorAfterUnplug;
  int fanListedAfterUnplug = -1;  // times the fan's path is still listed
};

// The main page's store and its recovery of a lost fan, without the window: the page chose the
// fan and streams from it; FanRecovery does the rest when the stream fails. The frames each
// subscription brings are counted apart, one generation each: the frame tap is taken by the
// subscriptions started after it is set, so a new one is set when the fan is lost, before the
// stream goes on from the fan found again.
class ReconnectingPage {
 public:
  explicit ReconnectingPage(const aerolux::DeviceEntry& chosen) {
    QObject::connect(&store_, &aerolux::HomeStore::telemetryFailed, &store_, [this] {
      if (lostAtMs_ >= 0) return;
      lostAtMs_ = clock_.elapsed();
      countGeneration(1);
    });
    QObject::connect(&recovery_.search(), &aerolux::FanSearch::found, &store_,
                     [this](const aerolux::DeviceEntry&) {
                       if (foundAtMs_ < 0 && !isWaiting()) foundAtMs_ = clock_.elapsed();
                     });
    clock_.start();
    countGeneration(0);
    // As the page starts over with a fan chosen in the device dialog.
    store_.setState([&chosen](aerolux::HomeState& s) {
      s.clear();
      s.deviceSn = chosen.sn;
      s.device = chosen.device;
    });
    store_.setNotify(chosen.device);
  }

  const DeviceHandle& device() const { return store_.state().device; }
  const aerolux::HomeState& state() const { return store_.state(); }
  bool isWaiting() const { return store_.state().waitingForFan; }
  bool isFound() const { return foundAtMs_ >= 0; }
  int samples(int generation) const {
    return generation < int(samples_.size()) ? samples_[size_t(generation)] : 0;
  }
  // The serials in the frames of one generation, each once.
  QStringList serials(int generation) const {
    return generation < int(serials_.size()) ? serials_[size_t(generation)] : QStringList();
  }
  // Milliseconds on the page's clock (started with the page) at the failure and at the find.
  qint64 lostAtMs() const { return lostAtMs_; }
  qint64 foundAtMs() const { return foundAtMs_; }
  qint64 nowMs() const { return clock_.elapsed(); }

  void stop() {
    recovery_.search().stop();
    store_.stopNotify();
  }

 private:
  void countGeneration(int generation) {
    samples_.resize(size_t(generation) + 1, 0);
    serials_.resize(size_t(generation) + 1);
    QObject::disconnect(counting_);
    counting_ = QObject::connect(&store_, &aerolux::HomeStore::frameArrived,
                                 [this, generation](const aerolux::TelemetryFrame& frame) {
                                   ++samples_[size_t(generation)];
                                   const QString serial = aerolux::telemetrySerial(frame.bytes);
                                   if (!serials_[size_t(generation)].contains(serial))
                                     serials_[size_t(generation)] << serial;
                                 });
  }

  aerolux::HomeStore store_;
  aerolux::FanRecovery recovery_{&store_};
  std::vector<int> samples_;
  std::vector<QStringList> serials_;
  QMetaObject::Connection counting_;
  QElapsedTimer clock_;
  qint64 lostAtMs_ = -1;
  qint64 foundAtMs_ = -1;
};

// One uhid fan that the probe plugs in itself; unplugged (UHID_DESTROY) when it goes.
class PluggedFan {
 public:
  PluggedFan(const QString& program, const QString& serial) {
    process_.setProcessChannelMode(QProcess::ForwardedChannels);
    process_.start(program, {QStringLiteral("--serial"), serial, QStringLiteral("--rate"),
                             QStringLiteral("10")});
    process_.waitForStarted(5000);
  }
  ~PluggedFan() { unplug(); }
  PluggedFan(const PluggedFan&) = delete;
  PluggedFan& operator=(const PluggedFan&) = delete;

  bool isRunning() const { return process_.state() == QProcess::Running; }
  void unplug() {
    if (!isRunning()) return;
    ::kill(pid_t(process_.processId()), SIGUSR1);
    if (!process_.waitForFinished(5000)) process_.kill();
  }

 private:
  QProcess process_;
};

// Waits until the kernel has given the device with this serial its hidraw node; empty if it did
// not within the time.
QByteArray waitForNode(const QString& serial, std::chrono::milliseconds timeout = 10s) {
  QElapsedTimer clock;
  clock.start();
  for (;;) {
    const QByteArray node = hidrawNodeOf(serial);
    if (!node.isEmpty() && QFile::exists(QString::fromLocal8Bit(node))) return node;
    if (clock.elapsed() > timeout.count()) return {};
    spinFor(50ms);
  }
}

class Probe {
 public:
  explicit Probe(Options options) : options_(std::move(options)) {}

  int run() {
    aerolux::setUnhandledErrorHandler([](const QString& message) {
      unhandledErrors().append(message);
      say(QStringLiteral("probe: unhandled error: ") + message);
    });
    if (!options_.access.isEmpty()) {
      access(options_.access == QStringLiteral("granted"));
    } else if (!options_.replugWith.isEmpty()) {
      search();
    } else if (options_.freshRate > 0) {
      freshness();
    } else if (realStack() && !options_.simulator.isEmpty()) {
      compareWithSimulator();
    }
    say(QStringLiteral("probe: %1 check(s) failed").arg(checks_.failures()));
    return checks_.failures() == 0 ? 0 : 1;
  }

 private:
  // The whole life of a fan on the real stack, as the console goes through it. Returns false when
  // a step failed so badly that nothing after it can be checked.
  bool realStack() {
    // The production path: no file name given and AEROLUX_HIDAPI unset picks the platform's
    // library by file name.
    const QString loadError = errorOf([] { HidAccess::registerWith(); });
    if (!checks_.check(loadError.isEmpty() && HidAccess::instance(),
                       QStringLiteral("hidapi loaded by file name"), loadError)) {
      return false;
    }
    auto access = HidAccess::instance();
    say(QStringLiteral("HIDSTACK FIELD library=") + access->library()->description() +
        QStringLiteral(" version=") + hidapiVersion(access->library()->description()));

    // The node appears when hid-generic has bound; /init waits for it, this only covers a slow
    // guest.
    QList<DeviceHandle> devices;
    const QString listError = errorOf([&] {
      for (int attempt = 0; attempt < 50 && devices.isEmpty(); ++attempt) {
        if (attempt > 0) spinFor(200ms);
        devices = runTask(aerolux::listDevices());
      }
    });
    if (!checks_.check(
            listError.isEmpty() && devices.size() == 1,
            QStringLiteral("enumeration lists the one fan"),
            listError.isEmpty() ? QStringLiteral("%1 devices").arg(devices.size()) : listError)) {
      return false;
    }
    const DeviceInfo info = devices.first().info();
    real_.fan = info;
    say(QStringLiteral("HIDSTACK FIELDS ") + fieldsLine(info));
    say(QStringLiteral("HIDSTACK FIELD bus_type=") + [&] {
      QString bus;
      const QString error = errorOf([&] { bus = busTypeOf(*access->library()); });
      return error.isEmpty() ? bus : error;
    }());
    checks_.check(info.vendor_id == aerolux::kVendorId && info.product_id == 0x0101,
                  QStringLiteral("vendor and product id"), fieldsLine(info));
    checks_.check(info.product_string == QStringLiteral("Ventaro"),
                  QStringLiteral("product string is the fan's name"), quoted(info.product_string));
    checks_.check(info.serial_number == options_.serial,
                  QStringLiteral("serial number is the fan's"), quoted(info.serial_number));
    checks_.check(access->openDeviceCount() == 0 && openHidrawFds() == 0,
                  QStringLiteral("enumeration leaves no device open"));

    // The device dialog's way to the fan: identified by the serial in its telemetry, on a handle
    // of the dialog's own that is closed again once the fan is identified.
    std::optional<aerolux::DeviceEntry> identified;
    {
      aerolux::Discovery discovery;
      spinUntil([&] { return !discovery.entries().isEmpty(); }, 20s);
      if (!discovery.entries().isEmpty()) identified = discovery.entries().first();
    }
    if (!checks_.check(
            identified && identified->isFan() && identified->sn == options_.serial &&
                identified->device == devices.first(),
            QStringLiteral("discovery identifies the fan by its telemetry serial"),
            identified ? quoted(identified->sn) : QStringLiteral("nothing identified"))) {
      return false;
    }
    checks_.check(
        !identified->device.isOpen() && access->openDeviceCount() == 0 && openHidrawFds() == 0,
        QStringLiteral("identification gives its handle back"));
    DeviceHandle device = identified->device;

    // As HomeStore::setNotify does it: subscribe, then open without waiting.
    Streamed streamed;
    streamed.feed = aerolux::TelemetryFeed::start(
        device, [&](const aerolux::TelemetryFrame& frame) { streamed.history.append(frame); });
    aerolux::detach(DeviceHandle(device).open());
    checks_.check(device.isOpen() && access->openDeviceCount() == 1 && openHidrawFds() == 1,
                  QStringLiteral("open holds one hidraw handle"),
                  QStringLiteral("open=%1 openDevices=%2 hidraw fds=%3")
                      .arg(device.isOpen())
                      .arg(access->openDeviceCount())
                      .arg(openHidrawFds()));
    const bool streaming =
        spinUntil([&] { return streamed.history.size() >= options_.samples; }, 20s);
    checks_.check(streaming, QStringLiteral("telemetry arrives"),
                  QStringLiteral("%1 samples").arg(streamed.history.size()));
    if (!streaming) return false;
    checkSamples(streamed.history);

    // A command as the Basic page sends it.
    LogHost host;
    const QString sendError =
        errorOf([&] { runTask(aerolux::send(&host, device, aerolux::selectGear(2))); });
    checks_.check(sendError.isEmpty() && host.busy && host.log.size() == 1 &&
                      host.log.first().endsWith(QStringLiteral(": Sending...OK.Command<GEAR=2,>")),
                  QStringLiteral("send GEAR 2 completes with its OK mark"),
                  sendError.isEmpty() ? host.log.join(u'|') : sendError);
    checkRecordedCommand();
    const bool applied = spinUntil(
        [&] {
          return !streamed.history.isEmpty() &&
                 streamed.history.back().sample.gear == QStringLiteral("2");
        },
        10s);
    checks_.check(applied && streamed.history.back().sample.pwm == QStringLiteral("50"),
                  QStringLiteral("the fan reports gear 2 after the command"));

    // Unplug while streaming.
    const int errorsBefore = int(unhandledErrors().size());
    checks_.check(options_.fanPid > 0 && ::kill(options_.fanPid, SIGUSR1) == 0,
                  QStringLiteral("unplug cue sent to the fan"));
    const bool ended = spinUntil(
        [&] { return !streamed.feed->isActive() && unhandledErrors().size() > errorsBefore; }, 10s);
    const QString readError = ended ? unhandledErrors().at(errorsBefore) : QString();
    real_.readErrorAfterUnplug = readError;
    say(QStringLiteral("HIDSTACK FIELD read_error_after_unplug=") + quoted(readError));
    checks_.check(
        ended && readError.startsWith(QStringLiteral("Failed to receive input report. Error: ")),
        QStringLiteral("unplug ends the stream with the failed read's HidError"),
        quoted(readError));
    const int samplesAtUnplug = streamed.history.size();
    spinFor(300ms);
    checks_.check(streamed.history.size() == samplesAtUnplug && device.isOpen(),
                  QStringLiteral("no samples after the unplug; the device stays open"));

    // A command to the unplugged fan: the write fails, the log line keeps no OK mark.
    const QString writeError =
        errorOf([&] { runTask(aerolux::send(&host, device, aerolux::selectGear(1))); });
    real_.writeErrorAfterUnplug = writeError;
    say(QStringLiteral("HIDSTACK FIELD write_error_after_unplug=") + quoted(writeError));
    checks_.check(
        writeError.startsWith(QStringLiteral("Failed to write 8 bytes. Error: ")) &&
            host.log.size() == 2 && host.log.first().endsWith(QStringLiteral("Sending...")),
        QStringLiteral("a write to the unplugged fan fails with HidError"), quoted(writeError));

    QList<DeviceHandle> after;
    const QString relistError = errorOf([&] { after = runTask(aerolux::listDevices()); });
    real_.fanListedAfterUnplug = relistError.isEmpty() ? int(after.count(device)) : -1;
    checks_.check(relistError.isEmpty() && real_.fanListedAfterUnplug == 0,
                  QStringLiteral("the unplugged fan is no longer listed"), relistError);

    // Close: the handle goes back and hidapi is shut down, without a failure.
    const QString closeError = errorOf([&] { runTask(device.close()); });
    checks_.check(closeError.isEmpty() && !device.isOpen() && access->openDeviceCount() == 0 &&
                      openHidrawFds() == 0,
                  QStringLiteral("close leaves no handle"),
                  QStringLiteral("%1 open=%2 openDevices=%3 hidraw fds=%4")
                      .arg(closeError)
                      .arg(device.isOpen())
                      .arg(access->openDeviceCount())
                      .arg(openHidrawFds()));
    checks_.check(unhandledErrors() == QStringList{readError},
                  QStringLiteral("the failed read was the run's only unhandled error"),
                  unhandledErrors().join(u'|'));
    streamed.feed.reset();
    return true;
  }

  // hidraw keeps a slow reader's oldest 64 reports and drops the new ones while its queue is
  // full; the telemetry feed, which takes one frame per 50 ms, must still take the newest frame.
  // The fan counts its frames (IBAT) and stamps their send time (T=), so how far behind a frame is
  // when it is taken is the number of periods between its send and its taking.
  void freshness() {
    const QString loadError = errorOf([] { HidAccess::registerWith(); });
    if (!checks_.check(loadError.isEmpty(), QStringLiteral("hidapi loaded"), loadError)) return;
    QList<DeviceHandle> devices;
    const QString listError = errorOf([&] {
      for (int attempt = 0; attempt < 50 && devices.isEmpty(); ++attempt) {
        if (attempt > 0) spinFor(200ms);
        devices = runTask(aerolux::listDevices());
      }
    });
    if (!checks_.check(listError.isEmpty() && devices.size() == 1,
                       QStringLiteral("the stamping fan is listed"), listError)) {
      return;
    }
    DeviceHandle device = devices.first();
    const double periodMs = 1000.0 / double(options_.freshRate);
    struct Taken {
      int64_t atMs;
      int64_t ageMs;
      unsigned sequence;
    };
    std::vector<Taken> taken;
    QElapsedTimer clock;
    clock.start();
    std::shared_ptr<aerolux::TelemetryFeed> feed;
    feed =
        aerolux::TelemetryFeed::start(device, [&](const aerolux::TelemetryFrame& frame) {
          const QByteArray text(reinterpret_cast<const char*>(frame.bytes.data()),
                                qsizetype(frame.bytes.size()));
          const qsizetype ibat = text.indexOf(",IBAT=");
          const qsizetype stamp = text.indexOf(",T=");
          if (ibat < 0 || stamp < 0) return;
          const double counter = text.mid(ibat + 6, stamp - ibat - 6).toDouble();
          // Taken when its report was read: at the end of a pause, that is when the feed chose
          // it among the waiting ones. steady_clock is CLOCK_MONOTONIC, the fan's clock.
          const int64_t nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                    feed->reportReadAt().time_since_epoch())
                                    .count();
          const int64_t sentMs = text.mid(stamp + 3, 6).toLongLong();
          taken.push_back({clock.elapsed(), ((nowMs - sentMs) % 1000000 + 1000000) % 1000000,
                           unsigned(counter * 1000 + 0.5)});
        });
    aerolux::detach(DeviceHandle(device).open());
    spinFor(std::chrono::seconds(options_.freshSeconds));
    feed->cancel();
    std::vector<int64_t> ages;
    int64_t worstBehind = 0;
    for (const Taken& t : taken) {
      if (t.atMs < 10000) continue;
      ages.push_back(t.ageMs);
      worstBehind = std::max(worstBehind, int64_t(double(t.ageMs) / periodMs));
    }
    std::sort(ages.begin(), ages.end());
    auto pct = [&](double p) {
      return ages.empty() ? -1 : ages[std::min(ages.size() - 1, size_t(p * double(ages.size())))];
    };
    say(QStringLiteral("HIDSTACK FRESHNESS rate=%1 taken=%2 after_10s=%3 age_ms p50=%4 p99=%5 "
                       "max=%6 frames_behind_max=%7 skipped=%8 last_sequence=%9")
            .arg(options_.freshRate)
            .arg(taken.size())
            .arg(ages.size())
            .arg(pct(0.5))
            .arg(pct(0.99))
            .arg(pct(1.0))
            .arg(worstBehind)
            .arg(feed->skippedReports())
            .arg(taken.empty() ? 0 : taken.back().sequence));
    checks_.check(
        ages.size() >= size_t(options_.freshSeconds - 10) * 10,
        QStringLiteral("frames taken after the first 10 s at %1 frames/s").arg(options_.freshRate),
        QString::number(ages.size()));
    checks_.check(worstBehind <= 2,
                  QStringLiteral("every frame taken after 10 s is within 2 of the newest sent"),
                  QStringLiteral("up to %1 frames behind").arg(worstBehind));
    const QString closeError = errorOf([&] { runTask(device.close()); });
    checks_.check(closeError.isEmpty(), QStringLiteral("close"), closeError);
    feed.reset();
  }

  // Lists the devices, waiting a little for a node that a slow guest has not made yet.
  QList<DeviceHandle> listSoon(QString& error) {
    QList<DeviceHandle> devices;
    error = errorOf([&] {
      for (int attempt = 0; attempt < 50 && devices.isEmpty(); ++attempt) {
        if (attempt > 0) spinFor(200ms);
        devices = runTask(aerolux::listDevices());
      }
    });
    return devices;
  }

  // The device dialog's scan and identification, once, until every attempt has ended.
  QString scanOnce(aerolux::Discovery& discovery) {
    return errorOf([&] {
      runTask(discovery.scanNow());
      runTask(discovery.untilSettled(), 15s);
    });
  }

  // The first run on a computer without the udev rule, as the user at the computer: hidapi lists
  // the fan, but its node is root's alone. Each way the console opens a fan must then tell this
  // user that the permission is missing, in the words that name the fix. Once the node is given
  // to the user (`granted`), the same way reaches the fan.
  void access(bool granted) {
    const uid_t uid = ::geteuid();
    checks_.check(uid != 0, QStringLiteral("runs as uid %1, not root").arg(uid));
    const QString loadError = errorOf([] { HidAccess::registerWith(); });
    if (!checks_.check(loadError.isEmpty(), QStringLiteral("hidapi loaded"), loadError)) return;
    auto hid = HidAccess::instance();
    QString listError;
    const QList<DeviceHandle> devices = listSoon(listError);
    if (!checks_.check(
            listError.isEmpty() && devices.size() == 1, QStringLiteral("this user lists the fan"),
            listError.isEmpty() ? QStringLiteral("%1 devices").arg(devices.size()) : listError)) {
      return;
    }
    const DeviceHandle device = devices.first();
    const QByteArray path = device.path();
    const QString node = QString::fromLocal8Bit(path);
    say(QStringLiteral("HIDSTACK ACCESS node ") + nodeLine(path));

    const int errorsBefore = int(unhandledErrors().size());
    aerolux::Discovery discovery(nullptr, aerolux::Discovery::Scanning::OnRequest);
    if (granted) {
      // The dialog's identification opens the fan and reads its serial from its telemetry.
      const QString scanError = scanOnce(discovery);
      const auto& entries = discovery.entries();
      say(QStringLiteral("HIDSTACK ACCESS dialog after access was given: %1 identified, %2 "
                         "unopened")
              .arg(entries.size())
              .arg(discovery.unopened().size()));
      checks_.check(
          scanError.isEmpty() && discovery.unopened().isEmpty() && entries.size() == 1 &&
              entries.first().device == device && entries.first().sn == options_.serial,
          QStringLiteral("with the node given to this user, the dialog opens the fan "
                         "and identifies it by its serial"),
          scanError.isEmpty() && !entries.isEmpty() ? quoted(entries.first().sn) : scanError);
    } else {
      // The page's open (a fan chosen in the dialog, aeroluxctl).
      std::exception_ptr failure;
      try {
        runTask(DeviceHandle(device).open());
      } catch (...) {
        failure = std::current_exception();
      }
      if (device.isOpen()) errorOf([&] { runTask(DeviceHandle(device).close()); });
      const aerolux::OpenFailure opened =
          failure ? aerolux::describeOpenFailure(failure) : aerolux::OpenFailure{};
      say(QStringLiteral("HIDSTACK ACCESS open_failure=") + quoted(opened.message));
      checks_.check(failure && opened.noPermission() && opened.message.contains(node),
                    QStringLiteral("the open fails as no permission, naming %1").arg(node),
                    failure ? quoted(opened.message) : QStringLiteral("the open succeeded"));
      // hidapi may have changed errno after its failed open(2): the node alone must tell.
      checks_.check(aerolux::classifyOpenFailure(path, 0) == aerolux::OpenFailureKind::NoPermission,
                    QStringLiteral("the node alone (access(2), errno aside) tells no permission"));

      // The dialog's scan: the fan's row says why it cannot be opened, the failure is reported
      // once.
      const QString scanError = scanOnce(discovery);
      const auto& unopened = discovery.unopened();
      const bool row = scanError.isEmpty() && discovery.entries().isEmpty() &&
                       unopened.size() == 1 && unopened.first().device == device;
      say(QStringLiteral("HIDSTACK ACCESS dialog_row=%1 reason=%2")
              .arg(row ? quoted(device.productString()) : QStringLiteral("(none)"),
                   row ? quoted(unopened.first().failure.reason) : scanError));
      checks_.check(row && unopened.first().failure.noPermission() &&
                        unopened.first().failure.reason == aerolux::noPermissionReason(),
                    QStringLiteral("the device dialog lists the fan as %1")
                        .arg(quoted(aerolux::noPermissionReason())));
      checks_.check(unhandledErrors().mid(errorsBefore) == QStringList{opened.message},
                    QStringLiteral("the dialog reports the failed open once, in the same words"),
                    unhandledErrors().mid(errorsBefore).join(u'|'));
      // What the dialog shows below such a row.
      for (const QString& line : aerolux::accessHelpText().split(u'\n')) {
        say(QStringLiteral("HIDSTACK ACCESS HELP | ") + line);
      }
    }
    checks_.check(hid->openDeviceCount() == 0 && openHidrawFds() == 0,
                  QStringLiteral("no handle is left open"),
                  hidrawFdTargets().join(QStringLiteral(", ")));
  }

  // An unplugged fan that comes back, as the main page lives through it while streaming. The
  // stream fails when the fan goes; FanRecovery closes the dead handle and its FanSearch looks
  // for the fan's serial. Another fan is plugged in first and takes the node the kernel freed, so
  // that the fan comes back on a new node, beside a fan it must not be taken for.
  void search() {
    const QString loadError = errorOf([] { HidAccess::registerWith(); });
    if (!checks_.check(loadError.isEmpty(), QStringLiteral("hidapi loaded"), loadError)) return;
    auto hid = HidAccess::instance();

    std::optional<aerolux::DeviceEntry> chosen;
    {
      aerolux::Discovery discovery(nullptr, aerolux::Discovery::Scanning::OnRequest);
      const QString scanError = scanOnce(discovery);
      for (const aerolux::DeviceEntry& entry : discovery.entries()) {
        if (entry.sn == options_.serial) chosen = entry;
      }
      if (!checks_.check(chosen.has_value(),
                         QStringLiteral("the dialog identifies the fan %1").arg(options_.serial),
                         scanError)) {
        return;
      }
    }
    const QByteArray oldPath = chosen->device.path();
    ReconnectingPage page(*chosen);
    if (!checks_.check(
            spinUntil([&] { return page.samples(0) >= 3; }, 10s),
            QStringLiteral("telemetry arrives from %1").arg(QString::fromLocal8Bit(oldPath)),
            QStringLiteral("%1 samples").arg(page.samples(0)))) {
      return;
    }

    // Unplugged.
    const int errorsBefore = int(unhandledErrors().size());
    const qint64 unpluggedAt = page.nowMs();
    checks_.check(options_.fanPid > 0 && ::kill(options_.fanPid, SIGUSR1) == 0,
                  QStringLiteral("unplug cue sent to the fan"));
    const bool lost = spinUntil([&] { return page.isWaiting(); }, 10s);
    const int samplesAtLoss = page.samples(0);
    say(QStringLiteral("HIDSTACK RECONNECT unplug seen after %1 ms")
            .arg(lost ? page.lostAtMs() - unpluggedAt : -1));
    const QStringList errors = unhandledErrors().mid(errorsBefore);
    checks_.check(
        lost && errors.size() == 1 &&
            errors.first().startsWith(QStringLiteral("Failed to receive input report. Error: ")),
        QStringLiteral("the unplug ends the stream with the failed read"), errors.join(u'|'));
    checks_.check(
        lost && !chosen->device.isOpen() && hid->openDeviceCount() == 0 && openHidrawFds() == 0,
        QStringLiteral("the page closes the dead handle: no descriptor is left on %1")
            .arg(QString::fromLocal8Bit(oldPath)),
        QStringLiteral("open=%1 openDevices=%2 hidraw fds: %3")
            .arg(chosen->device.isOpen())
            .arg(hid->openDeviceCount())
            .arg(hidrawFdTargets().join(QStringLiteral(", "))));
    if (!lost) return;

    // Plugged in again, after another fan.
    const QString otherSerial = QStringLiteral("VTUH09");
    PluggedFan other(options_.replugWith, otherSerial);
    const QByteArray otherNode = waitForNode(otherSerial);
    const qint64 replugAt = page.nowMs();
    PluggedFan returning(options_.replugWith, options_.serial);
    const QByteArray newNode = waitForNode(options_.serial);
    say(QStringLiteral("HIDSTACK RECONNECT the fan was at %1; %2 took %3; the fan came back at %4")
            .arg(QString::fromLocal8Bit(oldPath), otherSerial, QString::fromLocal8Bit(otherNode),
                 QString::fromLocal8Bit(newNode)));
    if (!checks_.check(!otherNode.isEmpty() && !newNode.isEmpty(),
                       QStringLiteral("the kernel gives both fans a node"))) {
      return;
    }
    // hidraw keeps a removed device's node number while a handle on it is open, and gives a new
    // device the lowest free one.
    checks_.check(otherNode == oldPath,
                  QStringLiteral("the kernel has released the old node: the next fan got it"),
                  QString::fromLocal8Bit(otherNode));
    const bool found = spinUntil([&] { return page.isFound(); }, 15s);
    say(QStringLiteral("HIDSTACK RECONNECT found again after %1 ms (%2 ms after the unplug was "
                       "seen)")
            .arg(found ? page.foundAtMs() - replugAt : -1)
            .arg(found ? page.foundAtMs() - page.lostAtMs() : -1));
    if (!checks_.check(
            found && page.device().path() == newNode,
            QStringLiteral("FanSearch finds the fan by its serial, on its new node"),
            found ? QString::fromLocal8Bit(page.device().path()) : QStringLiteral("not found"))) {
      return;
    }
    const bool streaming = spinUntil([&] { return page.samples(1) >= 3; }, 10s);
    say(QStringLiteral("HIDSTACK RECONNECT %1 sample(s) %2 ms after the find, serials %3")
            .arg(page.samples(1))
            .arg(page.nowMs() - page.foundAtMs())
            .arg(page.serials(1).join(u',')));
    checks_.check(streaming && page.serials(1) == QStringList{options_.serial},
                  QStringLiteral("telemetry streams again, from the fan %1").arg(options_.serial),
                  page.serials(1).join(u','));
    checks_.check(page.samples(0) == samplesAtLoss,
                  QStringLiteral("the dead stream delivers nothing after its failure"));
    const QStringList targets = hidrawFdTargets();
    checks_.check(
        hid->openDeviceCount() == 1 && targets == QStringList{QString::fromLocal8Bit(newNode)},
        QStringLiteral("one handle is open, on the new node"),
        QStringLiteral("openDevices=%1 hidraw fds: %2")
            .arg(hid->openDeviceCount())
            .arg(targets.join(QStringLiteral(", "))));
    checks_.check(unhandledErrors().mid(errorsBefore) == errors,
                  QStringLiteral("the failed read was the reconnect's only unhandled error"),
                  unhandledErrors().mid(errorsBefore).join(u'|'));

    page.stop();
    const QString closeError = errorOf([&] { runTask(DeviceHandle(page.device()).close()); });
    checks_.check(closeError.isEmpty() && hid->openDeviceCount() == 0 && openHidrawFds() == 0,
                  QStringLiteral("close leaves no handle"), closeError);
  }

  void checkSamples(const TelemetryHistory& history) {
    // The fan counts its frames in IBAT (frame n reads n/1000): consecutive values show that no
    // report was lost, merged or split on the way.
    QStringList problems;
    std::optional<int> previous;
    for (int i = 0; i < history.size(); ++i) {
      const TelemetrySample& s = history.at(i).sample;
      const bool fields = s.gear == QStringLiteral("0") && s.pwm == QStringLiteral("0") &&
                          s.vbus == QStringLiteral("5.02") && s.vbat == QStringLiteral("3.85");
      const int counter = int(history.at(i).ibat * 1000 + 0.5);
      if (!fields || (previous && counter != *previous + 1)) {
        problems << QStringLiteral("#%1 gear=%2 pwm=%3 vbus=%4 vbat=%5 ibat=%6")
                        .arg(i)
                        .arg(quoted(s.gear), quoted(s.pwm), quoted(s.vbus), quoted(s.vbat),
                             quoted(s.ibat));
      }
      previous = counter;
    }
    const TelemetrySample& first = history.at(0).sample;
    say(QStringLiteral("HIDSTACK FIELD first_sample=gear:%1 pwm:%2 vbus:%3 vbat:%4 ibat:%5")
            .arg(quoted(first.gear), quoted(first.pwm), quoted(first.vbus), quoted(first.vbat),
                 quoted(first.ibat)));
    checks_.check(problems.isEmpty(),
                  QStringLiteral("%1 frames parsed in order, none lost").arg(history.size()),
                  problems.join(QStringLiteral("; ")));
  }

  void checkRecordedCommand() {
    QFile record(options_.record);
    QList<QByteArray> reports;
    if (record.open(QIODevice::ReadOnly)) {
      for (const QByteArray& line : record.readAll().split('\n')) {
        if (!line.isEmpty()) reports << line;
      }
    }
    say(QStringLiteral("HIDSTACK FIELD output_reports_at_fan=") +
        QString::fromLatin1(reports.join(" | ")));
    // The fan sees the report as hidraw hands it over: uhid passes the report number on, where a
    // USB device would get only the payload. Either way the payload must be GEAR=2, alone.
    QByteArray payload;
    if (reports.size() == 1) {
      const QByteArray hex = reports.first().mid(reports.first().indexOf("hex=") + 4);
      payload = QByteArray::fromHex(QByteArray(hex).replace(' ', ""));
      if (payload.startsWith('\0')) payload.remove(0, 1);
    }
    checks_.check(payload == "GEAR=2,", QStringLiteral("the fan received GEAR=2, as one report"),
                  QString::fromLatin1(reports.join(" | ")));
  }

  // Lists, streams, unplugs and writes to the simulator's fan through the same code, and prints
  // where it told a different story from the real stack.
  void compareWithSimulator() {
    Observed sim;
    std::shared_ptr<HidAccess> access;
    const QString loadError = errorOf([&] {
      access = std::make_shared<HidAccess>(aerolux::HidLibrary::load(options_.simulator));
    });
    // RTLD_NOLOAD: the control functions of the instance the layer just loaded.
    void* handle = dlopen(options_.simulator.toLocal8Bit().constData(), RTLD_NOW | RTLD_NOLOAD);
    auto unplug = handle
                      ? reinterpret_cast<int (*)(const char*)>(dlsym(handle, "aerolux_sim_unplug"))
                      : nullptr;
    if (!checks_.check(loadError.isEmpty() && unplug, QStringLiteral("simulator loaded"),
                       loadError)) {
      return;
    }
    QList<DeviceHandle> devices;
    const QString listError = errorOf([&] { devices = runTask(access->enumerate()); });
    DeviceHandle fan;
    for (const DeviceHandle& d : devices) {
      if (d.productString() == QStringLiteral("Ventaro")) fan = d;
    }
    if (!checks_.check(listError.isEmpty() && !fan.isNull(),
                       QStringLiteral("simulator lists a fan"), listError)) {
      return;
    }
    sim.fan = fan.info();
    say(QStringLiteral("HIDSTACK SIMULATOR FIELDS ") + fieldsLine(sim.fan));

    std::optional<QString> streamError;
    auto subscription = fan.byteStream().subscribe(aerolux::StreamCallbacks{
        [](uint8_t) {},
        [&](std::exception_ptr e) { streamError = aerolux::describeError(e); },
        {}});
    const QString openError = errorOf([&] { runTask(fan.open()); });
    spinFor(100ms);
    unplug(fan.info().serial_number.toUtf8().constData());
    spinUntil([&] { return streamError.has_value(); }, 5s);
    sim.readErrorAfterUnplug = streamError.value_or(QStringLiteral("(the stream did not end)"));
    sim.writeErrorAfterUnplug = errorOf([&] { runTask(fan.writeReport("GEAR=1,")); });
    QList<DeviceHandle> after;
    const QString relistError = errorOf([&] { after = runTask(access->enumerate()); });
    sim.fanListedAfterUnplug = relistError.isEmpty() ? int(after.count(fan)) : -1;
    errorOf([&] { runTask(fan.close()); });
    checks_.check(openError.isEmpty(), QStringLiteral("simulator went through the same steps"),
                  openError);

    // Identity (serial number) differs by construction; everything else is the stack's word.
    const DeviceInfo& r = real_.fan;
    const DeviceInfo& s = sim.fan;
    int differences = 0;
    auto compare = [&](const char* name, const QString& stack, const QString& simulated) {
      if (stack == simulated) {
        say(QStringLiteral("HIDSTACK SAME %1: %2").arg(QLatin1String(name), stack));
      } else {
        ++differences;
        say(QStringLiteral("HIDSTACK DIFF %1: stack=%2 simulator=%3")
                .arg(QLatin1String(name), stack, simulated));
      }
    };
    auto hex = [](unsigned value) {
      return QStringLiteral("0x%1").arg(value, 4, 16, QLatin1Char('0'));
    };
    compare("path", quoted(QString::fromLatin1(r.path)), quoted(QString::fromLatin1(s.path)));
    compare("vendor_id", hex(r.vendor_id), hex(s.vendor_id));
    compare("product_id", hex(r.product_id), hex(s.product_id));
    compare("release_number", hex(r.release_number), hex(s.release_number));
    compare("manufacturer_string", quoted(r.manufacturer_string), quoted(s.manufacturer_string));
    compare("product_string", quoted(r.product_string), quoted(s.product_string));
    compare("usage_page", hex(r.usage_page), hex(s.usage_page));
    compare("usage", hex(r.usage), hex(s.usage));
    compare("interface_number", QString::number(r.interface_number),
            QString::number(s.interface_number));
    compare("read_error_after_unplug", quoted(real_.readErrorAfterUnplug),
            quoted(sim.readErrorAfterUnplug));
    compare("write_error_after_unplug", quoted(real_.writeErrorAfterUnplug),
            quoted(sim.writeErrorAfterUnplug));
    compare("fan_listed_after_unplug", QString::number(real_.fanListedAfterUnplug),
            QString::number(sim.fanListedAfterUnplug));
    say(QStringLiteral("HIDSTACK DIFFERENCES %1").arg(differences));
  }

  Options options_;
  Checks checks_;
  Observed real_;
};

std::optional<Options> parse(const QStringList& args) {
  Options o;
  for (int i = 1; i < args.size(); i += 2) {
    if (i + 1 >= args.size()) return std::nullopt;
    const QString& key = args.at(i);
    const QString& value = args.at(i + 1);
    if (key == QStringLiteral("--serial")) {
      o.serial = value;
    } else if (key == QStringLiteral("--fan-pid")) {
      o.fanPid = pid_t(value.toInt());
    } else if (key == QStringLiteral("--record")) {
      o.record = value;
    } else if (key == QStringLiteral("--simulator")) {
      o.simulator = value;
    } else if (key == QStringLiteral("--samples")) {
      o.samples = value.toInt();
    } else if (key == QStringLiteral("--fresh-rate")) {
      o.freshRate = value.toInt();
    } else if (key == QStringLiteral("--fresh-seconds")) {
      o.freshSeconds = value.toInt();
    } else if (key == QStringLiteral("--access") &&
               (value == QStringLiteral("denied") || value == QStringLiteral("granted"))) {
      o.access = value;
    } else if (key == QStringLiteral("--replug-with")) {
      o.replugWith = value;
    } else {
      return std::nullopt;
    }
  }
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const auto options = parse(app.arguments());
  if (!options) {
    std::fprintf(stderr,
                 "usage: hidstack_probe --fan-pid PID --record FILE [--serial SN] "
                 "[--simulator LIBRARY] [--samples N]\n"
                 "       hidstack_probe --fresh-rate N [--fresh-seconds S]\n"
                 "       hidstack_probe --access denied|granted [--serial SN]\n"
                 "       hidstack_probe --replug-with FAN_PROGRAM --fan-pid PID [--serial SN]\n");
    return 2;
  }
  return Probe(*options).run();
}
