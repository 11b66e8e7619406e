#include "command_sender.h"

#include <QCoroTimer>
#include <QPointer>
#include <QTimer>
#include <ctime>

#include "device_errors.h"

namespace aerolux {

QString sendLogTimestamp(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  const auto sinceEpoch = when.time_since_epoch();
  auto secs = duration_cast<seconds>(sinceEpoch);
  auto micros = duration_cast<microseconds>(sinceEpoch - secs).count();
  if (micros < 0) {  // times before 1970 round towards the earlier second
    micros += 1000000;
    secs -= seconds(1);
  }
  const std::time_t t = std::time_t(secs.count());
  std::tm local{};
  localtime_r(&t, &local);
  QString text = QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d.%03d", local.tm_year + 1900,
                                   local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                                   local.tm_sec, int(micros / 1000));
  if (micros % 1000 != 0) text += QString::asprintf("%03d", int(micros % 1000));
  return text;
}

namespace {

// The pacing is the fan's minimum, so the waits must never end early; Qt's default (coarse) timers
// may fire up to 5 % before their interval.
QCoro::Task<> waitAtLeast(std::chrono::milliseconds duration) {
  QTimer timer;
  timer.setTimerType(Qt::PreciseTimer);
  timer.setSingleShot(true);
  timer.start(duration);
  co_await timer;
}

}  // namespace

QCoro::Task<> send(CommandHost* hostPtr, DeviceHandle device, QString key, int value) {
  QPointer<CommandHost> host(hostPtr);
  auto held = [&] { return host && host->holds(device); };
  if (!held()) throw DeviceLeftError();
  const QString text = commandText(key, value, host->safelyCtrl());
  host->sendStarted(sendLogTimestamp(std::chrono::system_clock::now()) +
                    QStringLiteral(": Sending..."));
  const QByteArray bytes = text.toLatin1();
  if (!device.isOpen()) {
    if (host->waitsFor(device)) throw DeviceLeftError();
    co_await device.open();
  }
  co_await waitAtLeast(std::chrono::milliseconds(kCommandPaceMs));
  if (!host) co_return;
  if (!held()) throw DeviceLeftError();
  std::exception_ptr writeError;
  try {
    co_await device.writeReport(bytes);
  } catch (...) {
    writeError = std::current_exception();
  }
  co_await waitAtLeast(std::chrono::milliseconds(kCommandPaceMs));
  if (writeError) std::rethrow_exception(writeError);
  if (held()) host->sendSucceeded(QStringLiteral("OK.Command<") + text + u'>');
}

}  // namespace aerolux
