#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include "command.h"

namespace aerolux::cli {

// Chooses the fan, opens it, sends one command through the window's send (its pacing, --safe's
// suffix, the send log for --verbose) and closes it. A failed send is a device failure.
QCoro::Task<int> sendOne(const Invocation& call, const QString& key, int value);

}  // namespace aerolux::cli
