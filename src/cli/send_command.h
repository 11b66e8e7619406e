#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <utility>

#include "command.h"
#include "fan_commands.h"
#include "console_route.h"
#include "link_verbs.h"

namespace aerolux::cli {

// Sends one command: while a console runs, it sends `request` (the same command) through its own
// send path; otherwise this chooses the fan, opens it, sends the command through the window's send
// (its pacing, --safe's suffix, the send log for --verbose) and closes it. A failed send is a
// device failure, told the same way for both.
QCoro::Task<int> sendOne(const Invocation& call, FanCommand command, link::Request request);


// A field of a command's --json result: its name and its value as JSON text.
using ResultField = std::pair<QString, QByteArray>;

// Awaits `work`, a command that sends. Under --json it prints the outcome as one JSON object with
// the command's arguments as `fields` and whether --safe was given:
// {"command":"gear","gear":2,"safe":false,"ok":true}; when the device failed "ok":false and the
// "error"; when a signal stopped it also "stopped":"SIGTERM" and how many of its "commands" were
// "sent". A refused command line prints none. The status and any failure are passed on to main,
// which tells it on stderr as for every format.
QCoro::Task<int> reportResult(const Invocation& call, QList<ResultField> fields,
                              QCoro::Task<int> work);

}  // namespace aerolux::cli
