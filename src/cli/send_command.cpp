/*
 * Carries one command from the choice of fan to the exit status, holding a failed send back until
 * the log is finished and the fan closed.
 */
#include "send_command.h"

#include "cli_error.h"
#include "cli_host.h"
#include "command_sender.h"
#include "device_errors.h"
#include "fan_choice.h"

namespace aerolux::cli {

QCoro::Task<int> sendOne(const Invocation& call, const QString& key, int value) {
  const ChosenFan fan = co_await chooseFan(call);
  co_await openFan(fan);
  CliHost host(safeOption(call.parser), call.verbose);
  // A catch handler may not contain co_await, so the failure is kept here and rethrown after
  // closeFan.
  std::exception_ptr error;
  try {
    co_await send(&host, fan.device, key, value);
  } catch (const DeviceError& e) {
    error = std::make_exception_ptr(deviceFailure(
        QStringLiteral("sending %1 to the %2 failed: %3")
            .arg(commandText(key, value, host.safelyCtrl()), fan.describe(), e.message())));
  }
  host.finishLog();
  co_await closeFan(fan);
  if (error) std::rethrow_exception(error);
  co_return kExitOk;
}

}  // namespace aerolux::cli
