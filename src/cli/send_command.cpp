#include "send_command.h"

#include "cli_error.h"
#include "cli_host.h"
#include "command_sender.h"
#include "device_errors.h"
#include "fan_choice.h"
#include "output.h"
#include "sample_format.h"
#include "unhandled_error.h"

namespace aerolux::cli {

QCoro::Task<int> sendOne(const Invocation& call, FanCommand command) {
  const ChosenFan fan = co_await chooseFan(call);
  co_await openFan(fan);
  CliHost host(safeOption(call.parser), call.verbose);
  std::exception_ptr error;
  try {
    co_await send(&host, fan.device, command);
  } catch (const DeviceError& e) {
    error = std::make_exception_ptr(
        deviceFailure(QStringLiteral("sending %1 to the %2 failed: %3")
                          .arg(command.text(host.safelyCtrl()), fan.describe(), e.message())));
  }
  host.finishLog();
  co_await closeFan(fan);
  if (error) std::rethrow_exception(error);
  co_return kExitOk;
}

namespace {

QByteArray resultObject(const QString& command, const QList<ResultField>& fields) {
  QByteArray object = "{\"command\":" + jsonString(command);
  for (const auto& [name, value] : fields) object += ',' + jsonString(name) + ':' + value;
  return object;
}

}  // namespace

QCoro::Task<int> reportResult(const Invocation& call, QList<ResultField> fields,
                              QCoro::Task<int> work) {
  if (call.format != Format::Json) co_return co_await std::move(work);
  QString failure;
  try {
    const int status = co_await std::move(work);
    if (status == kExitOk) output::write(resultObject(call.command, fields) + ",\"ok\":true}\n");
    co_return status;
  } catch (const CliError& e) {
    if (e.status() != kExitDeviceFailure) throw;
    failure = e.message();
  } catch (...) {
    failure = describeError(std::current_exception());
  }
  output::write(resultObject(call.command, {}) + ",\"ok\":false,\"error\":" + jsonString(failure) +
                "}\n");
  throw deviceFailure(failure);
}

}  // namespace aerolux::cli
