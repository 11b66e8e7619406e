#include "command_sender.h"

#include <QPointer>
#include <QStringList>
#include <ctime>

#include "device_errors.h"
#include "local_time.h"
#include "steady_wait.h"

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
  const std::tm local = localTime(t);
  QString text = QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d.%03d", local.tm_year + 1900,
                                   local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                                   local.tm_sec, int(micros / 1000));
  if (micros % 1000 != 0) text += QString::asprintf("%03d", int(micros % 1000));
  return text;
}

QCoro::Task<> send(CommandHost* host, DeviceHandle device, FanCommand command) {
  // Not {command}: GCC 12 cannot keep an initializer list alive across the suspension.
  const SendOutcomes outcomes =
      co_await sendBatch(host, std::move(device), std::vector<FanCommand>(1, std::move(command)));
  if (outcomes.front()) std::rethrow_exception(outcomes.front());
}

QCoro::Task<SendOutcomes> sendBatch(CommandHost* hostPtr, DeviceHandle device,
                                    std::vector<FanCommand> commands) {
  // The pacing is the fan's minimum, so neither wait may end early (waitAtLeast).
  constexpr std::chrono::milliseconds kPace(kCommandPaceMs);
  SendOutcomes outcomes(commands.size());
  if (commands.empty()) co_return outcomes;  // nothing to send: no open, no waits
  QPointer<CommandHost> host(hostPtr);
  auto held = [&] { return host && host->holds(device); };
  auto failAll = [&](std::exception_ptr failure) {
    for (auto& outcome : outcomes) outcome = failure;
  };
  if (!held()) {
    failAll(std::make_exception_ptr(DeviceLeftError()));
    co_return outcomes;
  }
  QStringList texts;
  for (const FanCommand& command : commands) {
    texts << command.text(host->safelyCtrl());
    host->sendStarted(sendLogTimestamp(std::chrono::system_clock::now()) +
                      QStringLiteral(": Sending..."));
  }
  if (!device.isOpen()) {
    if (host->waitsFor(device)) {
      failAll(std::make_exception_ptr(DeviceNotOpenError()));
      co_return outcomes;
    }
    try {
      co_await device.open();
    } catch (...) {
      failAll(std::current_exception());
      co_return outcomes;
    }
  }
  co_await waitAtLeast(kPace);
  // A host that went away leaves nobody to tell: nothing is written, and nothing is failed.
  if (!host) co_return outcomes;
  if (!held()) {
    failAll(std::make_exception_ptr(DeviceLeftError()));
    co_return outcomes;
  }
  for (qsizetype i = 0; i < texts.size(); ++i) {
    if (!held()) {
      outcomes[size_t(i)] = std::make_exception_ptr(DeviceLeftError());
      continue;
    }
    try {
      co_await device.writeReport(texts[i].toLatin1());
    } catch (...) {
      outcomes[size_t(i)] = std::current_exception();
    }
  }
  // This wait follows the writes whether they succeeded or not.
  co_await waitAtLeast(kPace);
  for (qsizetype i = 0; i < texts.size(); ++i) {
    if (outcomes[size_t(i)]) continue;
    if (held()) host->sendSucceeded(QStringLiteral("OK.Command<") + texts[i] + u'>');
  }
  co_return outcomes;
}

}  // namespace aerolux
