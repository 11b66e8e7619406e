// The console as main() builds it (same start-up, same window), driven through one benchmark
// scenario by its public controls, against the device simulator under a real X server. bench/run
// starts it once per scenario and run and reads its "result <name> <value>" lines.
//
//   aerolux_console_bench <scenario> [seconds=S] [warmup=S] [rate=N] [prefill=0|1] ...
//
// Scenarios: idle, notify-off, stream, dialog, drag, upload, startup, memory, hidden, apply. CPU
// figures are the process's own getrusage (all threads) over the measured window only, start-up
// excluded. hidden and apply run the console with its tray (Console), as main() does.
// Nothing here changes what the console does: the steps are what a user's clicks would run.

#include <dlfcn.h>
#include <sys/resource.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QMouseEvent>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "clean_exit.h"
#include "command_sender.h"
#include "console.h"
#include "rule_runner.h"
#include "curve_page.h"
#include "device_dialog.h"
#include "error_reporting.h"
#include "fan_like_telemetry.h"
#include "hid_access.h"
#include "hid_library.h"
#include "home_page.h"
#include "main_app.h"
#include "main_view.h"
#include "plugin_host.h"
#include "profile_apply.h"
#include "steady_wait.h"
#include "theme.h"
#include "unhandled_error.h"

namespace {

using namespace std::chrono_literals;
using aerolux::HomePage;
using aerolux::HomeState;

int64_t monotonicUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void result(const char* name, double value) {
  std::printf("result %s %.6g\n", name, value);
  std::fflush(stdout);
}

void note(const std::string& text) {
  std::printf("note %s\n", text.c_str());
  std::fflush(stdout);
}

// key=value arguments after the scenario name.
struct Options {
  std::map<std::string, std::string> values;
  double number(const std::string& key, double fallback) const {
    auto it = values.find(key);
    return it == values.end() ? fallback : std::stod(it->second);
  }
};

// CPU time of the whole process (every thread) and the wall clock, for one measured window.
struct Usage {
  double cpuSeconds;
  int64_t wallUs;

  static Usage now() {
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    const double cpu = double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
                       double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) * 1e-6;
    return {cpu, monotonicUs()};
  }
};

double cpuPercent(const Usage& from, const Usage& to) {
  return 100.0 * (to.cpuSeconds - from.cpuSeconds) / (double(to.wallUs - from.wallUs) * 1e-6);
}

// VmRSS or VmHWM of this process in MB.
double statusMb(const char* field) {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return NAN;
  char line[256];
  double kb = NAN;
  const size_t n = std::strlen(field);
  while (std::fgets(line, sizeof line, f)) {
    if (std::strncmp(line, field, n) == 0 && line[n] == ':') kb = std::atof(line + n + 1);
  }
  std::fclose(f);
  return kb / 1024.0;
}

// The simulator's own control functions, from the library the console loaded (dlopen of the
// same file gives the same instance).
struct Sim {
  int (*setRate)(const char*, int) = nullptr;
  int64_t (*nowUs)() = nullptr;
  long long (*droppedReports)() = nullptr;

  bool bind() {
    const QByteArray path = qgetenv("AEROLUX_HIDAPI");
    void* lib = path.isEmpty() ? nullptr : dlopen(path.constData(), RTLD_NOW | RTLD_NOLOAD);
    if (!lib) return false;
    setRate = reinterpret_cast<decltype(setRate)>(dlsym(lib, "aerolux_sim_set_rate"));
    nowUs = reinterpret_cast<decltype(nowUs)>(dlsym(lib, "aerolux_sim_now_us"));
    droppedReports =
        reinterpret_cast<decltype(droppedReports)>(dlsym(lib, "aerolux_sim_dropped_reports"));
    return setRate && nowUs && droppedReports;
  }
};

// hid_write of the loaded library, timed: the upload's minimum includes the writes themselves.
struct WriteClock {
  static inline int (*real)(hid_device*, const unsigned char*, size_t) = nullptr;
  static inline int64_t totalUs = 0;
  static inline int64_t lastEndUs = 0;
  static inline int count = 0;
  static int write(hid_device* device, const unsigned char* data, size_t length) {
    const int64_t start = monotonicUs();
    const int n = real(device, data, length);
    lastEndUs = monotonicUs();
    totalUs += lastEndUs - start;
    ++count;
    return n;
  }
};

void installTimedWrites() {
  const QByteArray path = qgetenv("AEROLUX_HIDAPI");
  void* lib = dlopen(path.constData(), RTLD_NOW);
  if (!lib) throw std::runtime_error("cannot load AEROLUX_HIDAPI");
  WriteClock::real = reinterpret_cast<decltype(WriteClock::real)>(dlsym(lib, "hid_write"));
  auto library = std::make_shared<aerolux::HidLibrary>(
      [lib](const char* name) -> void* {
        if (std::strcmp(name, "hid_write") == 0) return reinterpret_cast<void*>(&WriteClock::write);
        return dlsym(lib, name);
      },
      QString::fromLocal8Bit(path) + QStringLiteral(" (writes timed)"));
  aerolux::HidAccess::install(std::make_shared<aerolux::HidAccess>(library));
}

QCoro::Task<> sleepMs(int64_t ms) { co_await aerolux::waitAtLeast(std::chrono::milliseconds(ms)); }

template <typename Pred>
QCoro::Task<bool> waitUntil(Pred pred, int64_t timeoutMs) {
  const int64_t end = monotonicUs() + timeoutMs * 1000;
  while (!pred()) {
    if (monotonicUs() > end) co_return false;
    co_await sleepMs(5);
  }
  co_return true;
}

// With paints=1: how many paint events each widget class received, for finding what repaints.
class PaintCounter : public QObject {
 public:
  std::map<std::string, int> counts;
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++counts[object->metaObject()->className()];
    return false;
  }
  void print(double seconds) {
    int total = 0;
    for (const auto& [name, n] : counts) {
      std::printf("paints %s %.1f/s\n", name.c_str(), double(n) / seconds);
      total += n;
    }
    std::printf("paints total %.1f/s\n", double(total) / seconds);
  }
};

// Answers the record control's file question with one path, as the user would.
class FixedChooser : public aerolux::FileChooser {
 public:
  explicit FixedChooser(QString path) : path_(std::move(path)) {}
  void choose(QWidget*, const Request&, std::function<void(const QString&)> done) override {
    QTimer::singleShot(0, [done = std::move(done), path = path_] { done(path); });
  }

 private:
  QString path_;
};

class Driver {
 public:
  Driver(aerolux::MainApp& window, aerolux::Console* console, std::string scenario, Options options)
      : window_(window),
        page_(window.home()),
        console_(console),
        scenario_(std::move(scenario)),
        options_(std::move(options)) {}

  QCoro::Task<> run() {
    const int64_t seconds = int64_t(options_.number("seconds", 10) * 1000);
    const int64_t warmup = int64_t(options_.number("warmup", 3) * 1000);
    if (scenario_ == "idle") {
      co_await measureCpu(warmup, seconds);
    } else if (scenario_ == "notify-off") {
      co_await chooseFan();
      page_.setNotifyOn(false);
      co_await measureCpu(warmup, seconds);
    } else if (scenario_ == "stream" || scenario_ == "memory" || scenario_ == "hidden") {
      co_await stream(warmup, seconds);
    } else if (scenario_ == "apply") {
      co_await apply();
    } else if (scenario_ == "dialog") {
      co_await dialog(warmup, seconds);
    } else if (scenario_ == "drag") {
      co_await drag(warmup, seconds);
    } else if (scenario_ == "upload") {
      co_await upload();
    } else {
      throw std::runtime_error("unknown scenario " + scenario_);
    }
  }

 private:
  const HomeState& state() const { return page_.state(); }

  // The measured window: the loop runs the console alone.
  QCoro::Task<> hold(int64_t ms) {
    if (options_.number("paints", 0) == 0) {
      co_await sleepMs(ms);
      co_return;
    }
    PaintCounter counter;
    qApp->installEventFilter(&counter);
    const int64_t start = monotonicUs();
    co_await sleepMs(ms);
    qApp->removeEventFilter(&counter);
    counter.print(double(monotonicUs() - start) * 1e-6);
  }

  QCoro::Task<> measureCpu(int64_t warmupMs, int64_t windowMs) {
    co_await sleepMs(warmupMs);
    const Usage from = Usage::now();
    co_await hold(windowMs);
    const Usage to = Usage::now();
    result("cpu_percent", cpuPercent(from, to));
    result("window_s", double(to.wallUs - from.wallUs) * 1e-6);
  }

  // The fan as the dialog hands it over once identified (closed; the page opens it again).
  QCoro::Task<> chooseFan() {
    for (const aerolux::DeviceHandle& device : co_await aerolux::listDevices()) {
      if (device.productString() == QStringLiteral("Ventaro")) {
        page_.applyDeviceChoice(aerolux::DeviceEntry{device, QStringLiteral("VT2A01"), {}});
        // A silent fan (rate=0) sends nothing to wait for; the stream is open once the device is.
        co_await waitUntil([&] { return state().device.isOpen(); }, 5000);
        co_return;
      }
    }
    throw std::runtime_error("no fan listed");
  }

  void prefill() {
    // The chart then draws what it draws after minutes of streaming from the simulated fan.
    FanLikeTelemetry telemetry(20261214);
    page_.store().setState([&telemetry](HomeState& s) {
      for (int i = 0; i < aerolux::TelemetryHistory::kCapacity; ++i)
        s.samples.append(telemetry.next());
    });
  }

  // The fan starts silent (AEROLUX_SIM "fan rate=0"), the history is filled, then the fan is set
  // to `rate`: from that moment frame k (k >= 1) is due at t0 + k * period, and the j-th sample
  // the console takes after it (history revision r0 + j) is frame j, as long as the simulator
  // dropped nothing. The paint log then tells when each revision reached the screen.
  //
  // hidden: the same with the window hidden to the tray once the fan streams (record=1: while a
  // recording runs; memory=1: the resident size as the memory scenario takes it).
  QCoro::Task<> stream(int64_t warmupMs, int64_t windowMs) {
    const int rate = int(options_.number("rate", 20));
    const bool hidden = scenario_ == "hidden";
    const bool memory = scenario_ == "memory" || options_.number("memory", 0) != 0;
    if (hidden) co_await waitForTray();
    Sim sim;
    if (!sim.bind()) throw std::runtime_error("AEROLUX_HIDAPI is not the simulator");
    // With age=1 (the simulated fan configured with "stamp"): how old each frame is when the
    // console takes it, from the send time the fan wrote into it to the moment its sample is added.
    const bool age = options_.number("age", 0) != 0;
    std::vector<std::pair<int64_t, double>> ages;  // simulator time taken (us), age (ms)
    QMetaObject::Connection ageConnection;
    if (age) {
      ages.reserve(size_t(rate) * size_t(windowMs / 1000 + 30));
      ageConnection = QObject::connect(
          &page_.store(), &aerolux::HomeStore::frameArrived,
          [&ages, &sim](const aerolux::TelemetryFrame& frame) {
            const std::string_view text(reinterpret_cast<const char*>(frame.bytes.data()),
                                        frame.bytes.size());
            const size_t at = text.find(",T=");
            if (at == std::string_view::npos || at + 9 > text.size()) return;
            const int64_t nowUs = sim.nowUs();
            const int64_t sentMs = std::atoll(std::string(text.substr(at + 3, 6)).c_str());
            ages.emplace_back(nowUs,
                              double(((nowUs / 1000 - sentMs) % 1000000 + 1000000) % 1000000) +
                                  double(nowUs % 1000) / 1000.0);
          });
    }
    co_await chooseFan();
    if (options_.number("prefill", 1) != 0) prefill();
    co_await sleepMs(500);
    const uint64_t r0 = state().samples.revision();
    const int64_t t0 = sim.nowUs();
    if (sim.setRate("VT2A01", rate) != 0) throw std::runtime_error("cannot set the fan's rate");
    const long long dropped0 = sim.droppedReports();
    if (hidden) {
      if (options_.number("record", 0) != 0) co_await startRecording();
      // rules=1: one rule of each kind that reads something, none of which holds, so that every
      // evaluation reads them all and nothing is sent.
      if (options_.number("rules", 0) != 0 && console_) {
        using namespace aerolux;
        Profile night;
        night.name = QStringLiteral("Night");
        console_->profiles().save(night);
        const QTime later = QTime::currentTime().addSecs(2 * 3600);
        console_->saveRules(RuleList{
            {Rule{QStringLiteral("Night"), TimeWindow{0x7f, later, later.addSecs(3600)}},
             Rule{QStringLiteral("Night"), FanBatteryBelow{FanBatteryBelow::kMinVolts}},
             Rule{QStringLiteral("Night"), FanSupply{FanSupply::Source::Battery}},
             Rule{QStringLiteral("Night"), ComputerPowerIs{ComputerPowerIs::Source::Battery}}}});
        result("rules", double(console_->rules().rules().rules.size()));
      }
      hideToTray();
    }

    co_await sleepMs(warmupMs);
    const Usage from = Usage::now();
    const int64_t simFromUs = sim.nowUs();
    const uint64_t revFrom = state().samples.revision();
    double rssBaseline = NAN, rssMax = 0;
    if (memory) {
      // One look a second at the resident size; the first minute (or sixth of a short run) is
      // start-up and the history settling, growth is counted from there.
      const int64_t baselineMs = std::min<int64_t>(60000, windowMs / 6);
      for (int64_t t = 0; t < windowMs; t += 1000) {
        co_await hold(std::min<int64_t>(1000, windowMs - t));
        const double rss = statusMb("VmRSS");
        if (std::isnan(rssBaseline) && t + 1000 >= baselineMs) rssBaseline = rss;
        if (!std::isnan(rssBaseline)) rssMax = std::max(rssMax, rss);
      }
    } else {
      co_await hold(windowMs);
    }
    const Usage to = Usage::now();
    const uint64_t revTo = state().samples.revision();
    if (hidden) {
      result("window_hidden", window_.isVisible() ? 0 : 1);
      result("recorded_rows", double(page_.recorder().rowsWritten()));
    }
    result("cpu_percent", cpuPercent(from, to));
    result("window_s", double(to.wallUs - from.wallUs) * 1e-6);
    result("samples_per_s", double(revTo - revFrom) / (double(to.wallUs - from.wallUs) * 1e-6));
    const double period = 1e6 / rate;
    // Frames the fan has sent that the console has not parsed yet.
    const double due = std::floor(double(sim.nowUs() - t0) / period);
    if (!hidden) result("backlog_frames", due - double(revTo - r0));
    const long long dropped = sim.droppedReports() - dropped0;
    result("dropped_frames", double(dropped));
    if (age) {
      QObject::disconnect(ageConnection);
      frameAges(ages, simFromUs, sim.nowUs());
    }
    if (memory) {
      result("rss_mb", statusMb("VmRSS"));
      result("rss_peak_mb", statusMb("VmHWM"));
      result("rss_growth_mb", statusMb("VmRSS") - rssBaseline);
      result("rss_growth_max_mb", rssMax - rssBaseline);
      co_return;
    }
    const QByteArray paintLog = qgetenv("AEROLUX_PAINT_LOG");
    if (paintLog.isEmpty()) co_return;
    if (dropped != 0) {
      note("frames were dropped: frame and sample cannot be paired, no latency");
      co_return;
    }
    latency(QString::fromLocal8Bit(paintLog), r0, t0, period, from.wallUs, to.wallUs);
  }

  // The age of the frames taken within [fromUs, toUs] (simulator time): p50 and p99 over the
  // window, and p99 over its first and last tenth, which differ when the console falls behind.
  void frameAges(const std::vector<std::pair<int64_t, double>>& ages, int64_t fromUs,
                 int64_t toUs) {
    auto percentile = [&](int64_t a, int64_t b, double p) {
      std::vector<double> v;
      for (const auto& [t, ms] : ages) {
        if (t >= a && t <= b) v.push_back(ms);
      }
      if (v.empty()) return double(NAN);
      std::sort(v.begin(), v.end());
      return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
    };
    const int64_t tenth = (toUs - fromUs) / 10;
    result("age_p50_ms", percentile(fromUs, toUs, 0.50));
    result("age_p99_ms", percentile(fromUs, toUs, 0.99));
    result("age_max_ms", percentile(fromUs, toUs, 1.0));
    result("age_p99_first_tenth_ms", percentile(fromUs, fromUs + tenth, 0.99));
    result("age_p99_last_tenth_ms", percentile(toUs - tenth, toUs, 0.99));
  }

  // Frame due time to the first paint that shows its revision or a later one, for the samples
  // parsed within [fromUs, toUs].
  void latency(const QString& path, uint64_t r0, int64_t t0, double period, int64_t fromUs,
               int64_t toUs) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("no paint log");
    std::vector<std::pair<uint64_t, int64_t>> paints;  // revision, time
    while (!file.atEnd()) {
      const QList<QByteArray> parts = file.readLine().trimmed().split(' ');
      if (parts.size() == 2) paints.emplace_back(parts[1].toULongLong(), parts[0].toLongLong());
    }
    std::vector<double> latenciesMs;
    size_t p = 0;
    for (uint64_t rev = r0 + 1;; ++rev) {
      const int64_t dueUs = t0 + int64_t(std::llround(double(rev - r0) * period));
      if (dueUs > toUs) break;
      while (p < paints.size() && paints[p].first < rev) ++p;
      if (p == paints.size()) break;
      if (dueUs < fromUs) continue;
      latenciesMs.push_back(double(paints[p].second - dueUs) / 1000.0);
    }
    if (latenciesMs.empty()) {
      note("no painted samples in the window");
      return;
    }
    std::sort(latenciesMs.begin(), latenciesMs.end());
    auto pct = [&](double q) {
      return latenciesMs[std::min(latenciesMs.size() - 1, size_t(q * double(latenciesMs.size())))];
    };
    result("latency_p50_ms", pct(0.50));
    result("latency_p99_ms", pct(0.99));
    result("latency_min_ms", latenciesMs.front());
    result("latency_max_ms", latenciesMs.back());
    result("latency_samples", double(latenciesMs.size()));
  }

  QCoro::Task<> dialog(int64_t warmupMs, int64_t windowMs) {
    page_.openDeviceDialog();
    co_await sleepMs(warmupMs);
    const Usage from = Usage::now();
    co_await hold(windowMs);
    const Usage to = Usage::now();
    result("cpu_percent", cpuPercent(from, to));
    result("window_s", double(to.wallUs - from.wallUs) * 1e-6);
    if (auto* d = window_.findChild<aerolux::MyDialog*>()) {
      result("listed", double(d->discovery().entries().size()));
      result("running_attempts", double(d->discovery().runningAttempts()));
    }
  }

  // A point of the Curve page's chart dragged up and down at `per_second` moves a second, every
  // move a new value (worst case: a real drag changes the value on only some moves).
  QCoro::Task<> drag(int64_t warmupMs, int64_t windowMs) {
    const double perSecond = options_.number("per_second", 120);
    co_await chooseFan();
    if (options_.number("telemetry", 0) == 0) page_.setNotifyOn(false);
    emit page_.view().pageSelected(1);
    co_await sleepMs(std::max<int64_t>(warmupMs, 2000));  // page switch and curve reveal
    auto* curvePage = window_.findChild<aerolux::CurvePage*>();
    auto* chart = curvePage->chart();
    if (!chart->isVisible()) throw std::runtime_error("curve chart not shown");
    int reports = 0;
    QObject::connect(curvePage, &aerolux::CurvePage::curveChanged, [&reports] { ++reports; });
    auto mouse = [chart](QEvent::Type type, QPointF at) {
      QMouseEvent event(type, at, chart->mapToGlobal(at),
                        type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                        Qt::NoModifier);
      QApplication::sendEvent(chart, &event);
    };
    const QPointF at = chart->pointRect(3).center();
    mouse(QEvent::MouseButtonPress, at);
    mouse(QEvent::MouseMove, at + QPointF(0, -20));
    co_await sleepMs(200);
    const int paints0 = chart->paintCount();
    const int reports0 = reports;

    int moves = 0;
    const int64_t periodUs = int64_t(1e6 / perSecond);
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setSingleShot(true);
    int64_t next = 0;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
      ++moves;
      mouse(QEvent::MouseMove, QPointF(at.x(), at.y() - (moves % 2 ? 60 : 20)));
      next += periodUs;
      ticker.start(int(std::max<int64_t>(0, (next - monotonicUs()) / 1000)));
    });
    const Usage from = Usage::now();
    next = from.wallUs + periodUs;
    ticker.start(int(periodUs / 1000));
    co_await hold(windowMs);
    ticker.stop();
    const Usage to = Usage::now();
    mouse(QEvent::MouseButtonRelease, at);
    const double seconds = double(to.wallUs - from.wallUs) * 1e-6;
    result("moves_per_s", double(moves) / seconds);
    result("reports_per_s", double(reports - reports0) / seconds);
    result("paints_per_s", double(chart->paintCount() - paints0) / seconds);
    result("cpu_percent", cpuPercent(from, to));
    result("cpu_ms_per_move", 1000.0 * (to.cpuSeconds - from.cpuSeconds) / std::max(1, moves));
  }

  // The 200-sample upload (10 points, 20 per group) while telemetry streams. A 1 ms heartbeat
  // timer shows the longest time the loop could not run anything else.
  QCoro::Task<> upload() {
    const int perGroup = int(options_.number("per_group", 20));
    co_await chooseFan();
    page_.editPointsPerGroup(QString::number(perGroup));
    co_await sleepMs(1000);
    const int samples = 10 * perGroup;
    const int writes = samples + 3;  // WIND_SUM, WIND_TIM, the samples, WIND_SAVE

    int64_t last = 0, maxGap = 0, end = 0;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    heartbeat.setInterval(1);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
      const int64_t t = monotonicUs();
      maxGap = std::max(maxGap, t - last);
      last = t;
      if (!end && !state().busy) end = t;
    });
    const int64_t writeUs0 = WriteClock::totalUs;
    const int writes0 = WriteClock::count;
    const Usage from = Usage::now();
    last = from.wallUs;
    heartbeat.start();
    page_.pressSetCurve();
    co_await waitUntil([&] { return end != 0; }, 60000);
    heartbeat.stop();
    const Usage to = Usage::now();
    if (!end) throw std::runtime_error("upload did not finish");
    const double writesMs = double(WriteClock::totalUs - writeUs0) / 1000.0;
    const double minimumMs = 4 * 2 * aerolux::kCommandPaceMs + writesMs;
    const double totalMs = double(end - from.wallUs) / 1000.0;
    result("upload_ms", totalMs);
    result("minimum_ms", minimumMs);
    result("writes_ms", writesMs);
    result("writes", double(WriteClock::count - writes0));
    result("ratio", totalMs / minimumMs);
    result("max_stall_ms", double(maxGap) / 1000.0);
    result("cpu_percent", cpuPercent(from, to));
    if (WriteClock::count - writes0 != writes) note("unexpected number of writes");
  }

  // The console's tray, when a panel hosts one (tray_wait seconds at most); tray_shown says
  // whether it came.
  QCoro::Task<> waitForTray() {
    if (!console_) throw std::runtime_error("this scenario needs the console");
    const auto waitMs = int64_t(options_.number("tray_wait", 10) * 1000);
    const bool shown = co_await waitUntil([&] { return console_->tray().visible(); }, waitMs);
    result("tray_shown", shown ? 1 : 0);
  }

  // As the close button does while the tray shows the console; without a tray the window is
  // hidden all the same (as with --background before a panel appears), and the run goes on.
  void hideToTray() {
    QApplication::setQuitOnLastWindowClosed(false);
    window_.hide();
  }

  QCoro::Task<> startRecording() {
    const QString path =
        QDir(QDir::tempPath())
            .filePath(
                QStringLiteral("aerolux-bench-%1.csv").arg(QCoreApplication::applicationPid()));
    recordingFile_ = path;
    page_.setFileChooser(std::make_unique<FixedChooser>(path));
    emit page_.view().recordToggled(true);
    if (!co_await waitUntil([&] { return page_.recorder().isRecording(); }, 5000)) {
      throw std::runtime_error("the recording did not start");
    }
  }

  // A profile of four PWM values, a 200-point curve (10 points, 20 per group) and gear 2, applied
  // as the tray or the sheet applies it, with the fan streaming at 20 frames/s (hidden=1: the
  // window hidden to the tray, telemetry at its slow pace). Timed from the apply to the last
  // command written, and to the outcome (the fan's telemetry showing the profile), against the
  // protocol's minimum: 100 ms before and after every send, and the writes themselves.
  QCoro::Task<> apply() {
    const int perGroup = int(options_.number("per_group", 20));
    co_await waitForTray();
    co_await chooseFan();
    Sim sim;
    if (!sim.bind()) throw std::runtime_error("AEROLUX_HIDAPI is not the simulator");
    sim.setRate("VT2A01", int(options_.number("rate", 20)));
    if (options_.number("hidden", 0) != 0) hideToTray();
    co_await sleepMs(2500);  // hidden: the feed is in its slow pace by now

    aerolux::Profile profile;
    profile.name = QStringLiteral("Bench");
    profile.gear = 2;
    profile.gearPwm = {35, 50, 65, 80};
    aerolux::CurveFile curve;
    curve.points = {40, 55, 70, 60, 45, 35, 50, 65, 50, 40};
    curve.pointsPerGroup = perGroup;
    curve.cycleSeconds = 60;
    profile.curve = curve;
    const int sends = 4 + 4 + 1;  // the GSETn, the upload's four sends, the gear
    const int writes = 4 + (10 * perGroup + 3) + 1;

    std::optional<aerolux::ApplyOutcome> outcome;
    int64_t endUs = 0;  // from the signal itself: the wait below looks every 5 ms
    const auto connection =
        QObject::connect(&console_->applier(), &aerolux::ProfileApplier::finished,
                         [&](const QString&, const aerolux::ApplyOutcome& ended) {
                           outcome = ended;
                           endUs = monotonicUs();
                         });
    const int64_t writeUs0 = WriteClock::totalUs;
    const int writes0 = WriteClock::count;
    const Usage from = Usage::now();
    console_->applier().apply(profile);
    if (!co_await waitUntil([&] { return outcome.has_value(); }, 60000)) {
      throw std::runtime_error("the apply did not end");
    }
    QObject::disconnect(connection);
    const Usage to = Usage::now();
    if (outcome->end != aerolux::ApplyOutcome::End::Applied) {
      throw std::runtime_error("the apply failed: " +
                               aerolux::applyOutcomeSentence(profile.name, *outcome).toStdString());
    }
    const double writesMs = double(WriteClock::totalUs - writeUs0) / 1000.0;
    // The last send's second wait comes after its write.
    const double minimumMs = (2 * sends - 1) * aerolux::kCommandPaceMs + writesMs;
    const double toLastWriteMs = double(WriteClock::lastEndUs - from.wallUs) / 1000.0;
    const double verifiedMs = double(endUs - from.wallUs) / 1000.0;
    result("to_last_write_ms", toLastWriteMs);
    result("minimum_ms", minimumMs);
    result("writes_ms", writesMs);
    result("writes", double(WriteClock::count - writes0));
    result("ratio", toLastWriteMs / minimumMs);
    result("verified_ms", verifiedMs);
    result("verified_after_last_write_ms", verifiedMs - toLastWriteMs);
    result("verified_ratio", verifiedMs / minimumMs);
    result("cpu_percent", cpuPercent(from, to));
    if (WriteClock::count - writes0 != writes) note("unexpected number of writes");
  }

 public:
  ~Driver() {
    if (!recordingFile_.isEmpty()) QFile::remove(recordingFile_);
  }

 private:
  aerolux::MainApp& window_;
  HomePage& page_;
  aerolux::Console* console_;
  QString recordingFile_;
  std::string scenario_;
  Options options_;
};

QCoro::Task<> runAndQuit(Driver& driver) {
  int status = 0;
  try {
    co_await driver.run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "console bench: %s\n", e.what());
    status = 2;
  }
  QCoreApplication::exit(status);
}

// Notes the first time the main window has been painted: a paint of any of its widgets, then the
// rest of that loop step (the flush to the window system).
class FirstPaint : public QObject {
 public:
  explicit FirstPaint(int64_t launchedUs, int64_t mainUs)
      : launchedUs_(launchedUs), mainUs_(mainUs) {}
  QWidget* window = nullptr;

  bool eventFilter(QObject* object, QEvent* event) override {
    if (!seen_ && window && event->type() == QEvent::Paint && object->isWidgetType() &&
        static_cast<QWidget*>(object)->window() == window) {
      seen_ = true;
      QTimer::singleShot(0, this, [this] {
        const int64_t t = monotonicUs();
        if (launchedUs_ > 0) result("start_to_paint_ms", double(t - launchedUs_) / 1000.0);
        result("main_to_paint_ms", double(t - mainUs_) / 1000.0);
        QTimer::singleShot(200, qApp, [] { QCoreApplication::exit(0); });
      });
    }
    return false;
  }

 private:
  int64_t launchedUs_;
  int64_t mainUs_;
  bool seen_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  const int64_t mainUs = monotonicUs();
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <scenario> [key=value ...]\n", argv[0]);
    return 2;
  }
  const std::string scenario = argv[1];
  Options options;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    const size_t eq = arg.find('=');
    if (eq != std::string::npos) options.values[arg.substr(0, eq)] = arg.substr(eq + 1);
  }

  // From here to show() the same steps as the console's main().
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("aerolux"));
  QApplication::setDesktopFileName(QStringLiteral("aerolux"));
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

  // BENCH_LAUNCH_US: CLOCK_MONOTONIC microseconds at which bench/run started this process.
  FirstPaint firstPaint(qgetenv("BENCH_LAUNCH_US").toLongLong(), mainUs);
  if (scenario == "startup") app.installEventFilter(&firstPaint);

  try {
    if (scenario == "upload" || scenario == "apply") {
      installTimedWrites();
    } else {
      aerolux::HidAccess::registerWith();
    }
  } catch (...) {
    std::fprintf(stderr, "HID registration failed: %s\n",
                 aerolux::describeError(std::current_exception()).toLocal8Bit().constData());
    return 2;
  }
  auto pluginHost = aerolux::plugin_host::startPluginHost(
      std::filesystem::path(QCoreApplication::applicationDirPath().toStdU16String()), std::cerr);

  aerolux::theme::installTheme(app);
  // The console's own scenarios run the window as main() does: owned by the run, with the tray.
  const bool withConsole = scenario == "hidden" || scenario == "apply";
  std::unique_ptr<aerolux::CleanExit> run;
  std::unique_ptr<aerolux::MainApp> ownWindow;
  if (withConsole) {
    QApplication::setOrganizationName(QStringLiteral("aerolux"));
    run = std::make_unique<aerolux::CleanExit>(std::make_unique<aerolux::MainApp>());
  } else {
    ownWindow = std::make_unique<aerolux::MainApp>();
  }
  aerolux::MainApp& window = withConsole ? *run->window() : *ownWindow;
  aerolux::installErrorReporting(
      [&window](const QString& message) { window.home().showError(message); });
  firstPaint.window = &window;
  window.show();
  std::unique_ptr<aerolux::Console> console;
  if (withConsole) console = std::make_unique<aerolux::Console>(*run);

  Driver driver(window, console.get(), scenario, options);
  if (scenario != "startup") {
    QTimer::singleShot(0, &app, [&driver] { aerolux::detach(runAndQuit(driver)); });
  }
  const int status = QApplication::exec();
  aerolux::setUnhandledErrorHandler({});
  return status;
}
