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
  int sent = 0;
  try {
    co_await send(&host, fan.device, command);
    sent = 1;
  } catch (const DeviceLeftError&) {
    // Stopped before the write: what the stop says below.
  } catch (const DeviceError& e) {
    error = std::make_exception_ptr(
        deviceFailure(QStringLiteral("sending %1 to the %2 failed: %3")
                          .arg(command.text(host.safelyCtrl()), fan.describe(), e.message())));
  }
  host.finishLog();
  co_await closeFan(fan);
  if (const int signal = stopSignal()) {
    const QString text = command.text(host.safelyCtrl());
    throw StoppedError(
        signal, sent, 1,
        sent ? QStringLiteral("stopped by %1 after sending %2 to the %3")
                   .arg(signalName(signal), text, fan.describe())
             : QStringLiteral("stopped by %1 before sending %2 to the %3: nothing was sent")
                   .arg(signalName(signal), text, fan.describe()));
  }
  if (error) std::rethrow_exception(error);
  co_return kExitOk;
}

namespace {

QByteArray resultObject(const Invocation& call, const QList<ResultField>& fields) {
  QByteArray object = "{\"command\":" + jsonString(call.command);
  for (const auto& [name, value] : fields) object += ',' + jsonString(name) + ':' + value;
  return object + ",\"safe\":" + (safeOption(call.parser) ? "true" : "false");
}

}  // namespace

QCoro::Task<int> reportResult(const Invocation& call, QList<ResultField> fields,
                              QCoro::Task<int> work) {
  if (call.format != Format::Json) co_return co_await std::move(work);
  QString failure;
  try {
    const int status = co_await std::move(work);
    if (status == kExitOk) output::write(resultObject(call, fields) + ",\"ok\":true}\n");
    co_return status;
  } catch (const StoppedError& e) {
    output::write(resultObject(call, fields) + ",\"ok\":false,\"stopped\":" +
                  jsonString(signalName(e.signal())) + ",\"sent\":" + QByteArray::number(e.sent()) +
                  ",\"commands\":" + QByteArray::number(e.commands()) +
                  ",\"error\":" + jsonString(output::errorText(e.message())) + "}\n");
    throw;
  } catch (const CliError& e) {
    if (e.status() != kExitDeviceFailure) throw;
    failure = e.message();
  } catch (...) {
    failure = describeError(std::current_exception());
  }
  output::write(resultObject(call, fields) +
                ",\"ok\":false,\"error\":" + jsonString(output::errorText(failure)) + "}\n");
  throw deviceFailure(failure);
}

}  // namespace aerolux::cli
