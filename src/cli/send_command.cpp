/*
 * Carries out one fan command and reports how it went, whether a running console sends it or this
 * process opens the fan itself. sendOne offers both routes, and each ends by handing a SendReport
 * to tell, which throws for a stop or a failure and returns quietly for a success. reportResult
 * wraps such a task from outside: for JSON it turns the outcome into an object on standard output,
 * then throws again for a stop or a failure.
 */
#include "send_command.h"

#include "cli_error.h"
#include "cli_host.h"
#include "command_sender.h"
#include "console_route.h"
#include "device_errors.h"
#include "fan_choice.h"
#include "output.h"
#include "sample_format.h"
#include "unhandled_error.h"

namespace aerolux::cli {

namespace {

// How a one-command send went, wherever it was carried out: told the same way for both.
struct SendReport {
  QString fan;      // "fan VT2A01 (path)"
  QString command;  // its text as written, "GEAR=2,GEAR=0,"
  int sent = 0;
  QString failure;  // why the write failed; empty when it did not
  int signal = 0;   // the signal that stopped it here
};

// The signal is looked at first, so a run with both a signal and a failed write counts as stopped.
// A stop before the write is told as 0 of 1 commands, one after it as 1 of 1.
void tell(const SendReport& report) {
  if (const int signal = report.signal) {
    throw StoppedError(
        signal, report.sent, 1,
        report.sent ? QStringLiteral("stopped by %1 after sending %2 to the %3")
                          .arg(signalName(signal), report.command, report.fan)
                    : QStringLiteral("stopped by %1 before sending %2 to the %3: nothing was sent")
                          .arg(signalName(signal), report.command, report.fan));
  }
  if (!report.failure.isEmpty()) {
    throw deviceFailure(QStringLiteral("sending %1 to the %2 failed: %3")
                            .arg(report.command, report.fan, report.failure));
  }
}

QCoro::Task<int> sendToFan(const Invocation& call, FanCommand command) {
  const ChosenFan fan = co_await chooseFan(call);
  co_await openFan(fan);
  CliHost host(safeOption(call.parser), call.verbose);
  SendReport report{fan.describe(), command.text(host.safelyCtrl()), 0, {}, 0};
  try {
    co_await send(&host, fan.device, command);
    // Reached when send returns without throwing, so a failed write leaves this at 0.
    report.sent = 1;
  } catch (const DeviceLeftError&) {
    // Stopped before the write: what the stop says below.
  } catch (const DeviceError& e) {
    report.failure = e.message();
  }
  host.finishLog();
  // Outside the handlers, since co_await is not allowed in a catch block, and before tell, which
  // would throw past it.
  co_await closeFan(fan);
  // Read after the close, so a signal that arrives during it still counts.
  report.signal = stopSignal();
  tell(report);
  co_return kExitOk;
}

QCoro::Task<int> sendThroughConsole(const Invocation& call, FanCommand command,
                                    link::Request request, ConsoleRoute& route) {
  const link::Reply reply = co_await consoleAnswer(route, request, kConsoleWorkWithin);
  const link::SendOutcome outcome = link::sendOutcomeOf(reply);
  // Comes before tell, so that a failed send shows its log too.
  if (call.verbose) {
    for (const QString& line : outcome.log) output::note(line);
  }
  SendReport report{describeFan(outcome.fan), command.text(safeOption(call.parser)),
                    outcome.written, outcome.firstFailure, 0};
  // The console left the fan before the write: nothing was sent, as when the fan went away here.
  if (outcome.stopped && report.failure.isEmpty() && report.sent == 0) {
    // Without this text tell would find neither signal nor failure, and the command would end with
    // kExitOk.
    report.failure = QStringLiteral("the console left the fan before the write");
  }
  tell(report);
  co_return kExitOk;
}

}  // namespace

QCoro::Task<int> sendOne(const Invocation& call, FanCommand command, link::Request request) {
  const ThroughConsole console = [&call, command, request](ConsoleRoute& route) {
    return sendThroughConsole(call, command, request, route);
  };
  const OnTheFan fan = [&call, command] { return sendToFan(call, command); };
  co_return co_await throughConsoleOr(call, console, fan);
}

namespace {

// The object is left open for the caller to add the outcome and the brace. Values go in unquoted
// and unescaped, so each must already be JSON: "gear" with 2 gives
// {"command":"gear","gear":2,"safe":false.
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
    // Any other status passes through with no object printed.
    if (e.status() != kExitDeviceFailure) throw;
    failure = e.message();
  } catch (...) {
    failure = describeError(std::current_exception());
  }
  output::write(resultObject(call, fields) +
                ",\"ok\":false,\"error\":" + jsonString(output::errorText(failure)) + "}\n");
  // Carries the message unchanged; errorText altered just the copy in the object.
  throw deviceFailure(failure);
}

}  // namespace aerolux::cli
