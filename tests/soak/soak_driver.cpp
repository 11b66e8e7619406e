// Soak run of the whole console: the real window over the simulator, driven on timers the way a
// console left running for days is used, with its resource figures sampled once a minute.
//
//   soak_driver [minutes]      (default 60; QT_QPA_PLATFORM=offscreen needs no X server)
//
// Every second one step of a fixed schedule runs:
//   dialog  opened at second 1 of every 10, closed at second 6 (Cancle, or the fan chosen after
//           a replug and at the start)
//   switch  toggled at second 8 of every 20
//   curve   uploaded at second 20 of every 30
//   unplug  at second 40 of every 120, replug at second 42; the dialog that is open then
//           identifies the fan again and it is chosen; telemetry must follow within 5 s (the
//           switch is left alone until it does)
//   sample  at second 59 of every minute: RSS, open file descriptors, the simulator's open
//           handles (the dialog is closed then, so the main page's one handle is all there is)
//
// It fails when the open descriptors or handles after minute 2 exceed minute 2's, when RSS at the
// end exceeds minute 2's by more than the tolerance (a run of two minutes compares with minute 1),
// when the simulator counts any misuse, when streaming does not resume after a replug, or when a
// handle is left open at the end.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSemaphore>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>
#include <cstdio>
#include <map>

#include "device_dialog.h"
#include "hid_access.h"
#include "home_page.h"
#include "main_app.h"
#include "run_task.h"
#include "sim_library.h"
#include "theme.h"
#include "unhandled_error.h"

namespace {

using aerolux::test::SimLibrary;

constexpr int kRssToleranceKb = 1024;
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
constexpr const char* kFan = "VT2A01";

long rssKb() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
  }
  return -1;
}

int openFds() {
  return int(
      QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::System).size());
}

struct Sample {
  int minute;
  long rss;
  int fds;
  int handles;
  size_t simLogLines;
  int misuse;
  long long errors;
};

class Soak : public QObject {
 public:
  Soak(SimLibrary& sim, aerolux::MainApp& window, int minutes)
      : sim_(sim), window_(window), page_(window.home()), minutes_(minutes) {
    tick_.setInterval(1000);
    connect(&tick_, &QTimer::timeout, this, [this] { step(); });
  }

  void start() { tick_.start(); }
  void noteError(const QString& message) {
    ++errors_;
    ++errorKinds_[message.section(QStringLiteral(". Error:"), 0, 0).left(60)];
  }

  bool finish() {
    std::printf("\nerrors reported to the handler: %lld\n", errors_);
    for (const auto& [kind, count] : errorKinds_) {
      std::printf("  %6d  %s\n", count, kind.toLocal8Bit().constData());
    }
    std::printf("curve uploads %d (skipped while busy %d), dialog rounds %d, replugs %d\n",
                uploads_, skippedUploads_, dialogs_, replugs_);
    bool ok = failures_.isEmpty();
    for (const QString& failure : failures_)
      std::printf("FAIL: %s\n", failure.toLocal8Bit().constData());
    if (samples_.size() >= 2) {
      const Sample& base = samples_[samples_.size() > 2 ? 1 : 0];
      for (const Sample& s : samples_) {
        if (s.minute <= base.minute) continue;
        if (s.fds > base.fds) {
          ok = false;
          std::printf("FAIL: minute %d: %d open descriptors, %d at minute %d\n", s.minute, s.fds,
                      base.fds, base.minute);
        }
        if (s.handles > base.handles) {
          ok = false;
          std::printf("FAIL: minute %d: %d open handles, %d at minute %d\n", s.minute, s.handles,
                      base.handles, base.minute);
        }
      }
      const Sample& last = samples_.back();
      // AddressSanitizer holds freed memory in quarantine (256 MB by default): RSS rises by
      // design there, so only descriptors and handles are judged.
      if (!kSanitized && last.minute > base.minute && last.rss - base.rss > kRssToleranceKb) {
        ok = false;
        std::printf("FAIL: RSS grew by %ld kB from minute %d to minute %d (tolerance %d kB)\n",
                    last.rss - base.rss, base.minute, last.minute, kRssToleranceKb);
      }
    }
    return ok;
  }

 private:
  void step() {
    ++second_;
    if (second_ % 10 == 1) openDialog();
    if (second_ % 10 == 6 || closeLate_) closeDialog();
    if (second_ % 20 == 8) toggleSwitch();
    if (second_ % 30 == 20) uploadCurve();
    if (second_ % 120 == 40) unplug();
    if (second_ % 120 == 42) replug();
    if (awaitingTelemetry_) checkResumed();
    if (second_ % 60 == 59) sample();
    if (second_ >= minutes_ * 60 - 1 && second_ % 60 == 59) {
      tick_.stop();
      QCoreApplication::quit();
    }
  }

  aerolux::MyDialog* dialog() const { return window_.findChild<aerolux::MyDialog*>(); }

  void openDialog() {
    if (dialog()) return;
    ++dialogs_;
    page_.openDeviceDialog();
  }

  void closeDialog() {
    aerolux::MyDialog* d = dialog();
    closeLate_ = false;
    if (!d) return;
    if (choose_) {
      for (auto* button : d->findChildren<QToolButton*>()) {
        if (button->accessibleName() == QStringLiteral("Select Ventaro")) {
          button->click();
          choose_ = false;
          awaitingTelemetry_ = true;
          chosenAt_ = second_;
          return;
        }
      }
      // Not identified yet (a busy machine): give it a few more seconds before calling it lost.
      if (++chooseWaits_ <= 5) {
        closeLate_ = true;
        return;
      }
      failures_
          << QStringLiteral("second %1: the fan was not identified in the dialog").arg(second_);
      choose_ = false;
    }
    chooseWaits_ = 0;
    for (auto* button : d->findChildren<QPushButton*>()) {
      if (button->text() == QStringLiteral("Cancle")) button->click();
    }
  }

  void toggleSwitch() {
    // Not before the newly chosen fan has been seen streaming.
    if (page_.state().device.isNull() || awaitingTelemetry_) return;
    page_.setNotifyOn(!page_.state().notifyOn);
  }

  void uploadCurve() {
    if (page_.state().device.isNull()) return;
    if (page_.state().busy) {
      ++skippedUploads_;
      return;
    }
    ++uploads_;
    page_.pressSetCurve();
  }

  void unplug() {
    if (sim_.unplug(kFan) != 0) failures_ << QStringLiteral("unplug: %1").arg(sim_.lastError());
  }

  void replug() {
    if (sim_.replug(kFan) != 0) failures_ << QStringLiteral("replug: %1").arg(sim_.lastError());
    ++replugs_;
    choose_ = true;
  }

  // Telemetry must follow a choice within a few seconds (generous: the machine may be busy).
  void checkResumed() {
    if (page_.state().samples.size() > 0) {
      awaitingTelemetry_ = false;
    } else if (second_ - chosenAt_ >= 5) {
      awaitingTelemetry_ = false;
      failures_
          << QStringLiteral("second %1: no telemetry 5 s after the fan was chosen").arg(second_);
    }
  }

  void sample() {
    Sample s{second_ / 60 + 1,   rssKb(), openFds(), sim_.openHandles(), sim_.logCount(),
             sim_.misuseCount(), errors_};
    if (samples_.empty()) {
      std::printf("%6s %10s %6s %8s %10s %7s %8s\n", "minute", "rss_kb", "fds", "handles",
                  "sim_log", "misuse", "errors");
    }
    std::printf("%6d %10ld %6d %8d %10zu %7d %8lld\n", s.minute, s.rss, s.fds, s.handles,
                s.simLogLines, s.misuse, s.errors);
    std::fflush(stdout);
    if (s.misuse != 0) failures_ << QStringLiteral("minute %1: simulator misuse").arg(s.minute);
    samples_.push_back(s);
  }

  SimLibrary& sim_;
  aerolux::MainApp& window_;
  aerolux::HomePage& page_;
  int minutes_;
  QTimer tick_;
  int second_ = 0;
  bool choose_ = true;  // the first dialog chooses the fan
  bool closeLate_ = false;
  int chooseWaits_ = 0;
  bool awaitingTelemetry_ = false;
  int chosenAt_ = 0;
  int uploads_ = 0;
  int skippedUploads_ = 0;
  int dialogs_ = 0;
  int replugs_ = 0;
  long long errors_ = 0;
  std::map<QString, int> errorKinds_;
  QStringList failures_;
  std::vector<Sample> samples_;
};

// Qt's image conversions and scaling run on the global thread pool, whose threads (one eventfd
// each) start with the load, up to one per core, and end after 30 s idle: a count of descriptors
// would follow them (on 16 cores it went from 17 to 22 between two minutes). A pool of two
// threads, both started now and kept, leaves the count to the console.
void keepThreadPoolFixed() {
  constexpr int kThreads = 2;
  QThreadPool* pool = QThreadPool::globalInstance();
  pool->setMaxThreadCount(kThreads);
  pool->setExpiryTimeout(-1);
  QSemaphore started;
  QSemaphore go;
  for (int i = 0; i < kThreads; ++i) {
    pool->start([&started, &go] {
      started.release();
      go.acquire();
    });
  }
  started.acquire(kThreads);
  go.release(kThreads);
  pool->waitForDone();
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM",
          qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  keepThreadPoolFixed();
  const int minutes = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 60;
  if (minutes < 1) {
    std::fprintf(stderr, "usage: soak_driver [minutes >= 1]\n");
    return 2;
  }

  SimLibrary& sim = SimLibrary::get();
  if (sim.reset("fan rate=200; meter; meter") != 0) {
    std::fprintf(stderr, "simulator: %s\n", sim.lastError());
    return 2;
  }
  // The simulator keeps its last 100,000 log lines in memory. Filled to that bound first, the log
  // holds the same memory for the whole run and cannot pass for growth of the console's own.
  const std::string filler = "log " + std::string(110, '.');
  while (sim.logCount() < 100000) sim.command(filler.c_str());
  aerolux::HidAccess::registerWith(QString::fromStdString(sim.path));
  aerolux::theme::installTheme(app);

  bool ok = false;
  aerolux::DeviceHandle chosen;
  {
    aerolux::MainApp window;
    window.resize(aerolux::MainApp::kDefaultSize);
    Soak soak(sim, window, minutes);
    aerolux::setUnhandledErrorHandler([&](const QString& message) {
      soak.noteError(message);
      window.home().showError(message);
    });
    window.show();
    std::printf("soak: %d minute(s), fan at 200 frames/s, simulator %s\n", minutes,
                sim.path.c_str());
    soak.start();
    QApplication::exec();
    chosen = window.home().state().device;
    ok = soak.finish();
  }
  aerolux::test::spinFor(std::chrono::milliseconds(50));
  aerolux::setUnhandledErrorHandler({});
  // The page keeps its fan open for the whole run by design; the run is over, so close it here.
  if (chosen.isOpen()) aerolux::test::runTask(chosen.close());
  aerolux::test::spinFor(std::chrono::milliseconds(50));
  const int handles = sim.openHandles();
  const int misuse = sim.misuseCount();
  std::printf("at the end: %d open handle(s), %d misuse(s)\n", handles, misuse);
  if (handles != 0 || misuse != 0) ok = false;
  aerolux::HidAccess::install(nullptr);
  std::printf("%s\n", ok ? "soak: PASS" : "soak: FAIL");
  return ok ? 0 : 1;
}
