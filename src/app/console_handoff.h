#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include "command_line.h"

class QWidget;

namespace aerolux {
namespace link {
class LinkClient;
}  // namespace link
class ConsoleService;

// One console per user and device library: a later start hands its command line to the console
// that runs and ends; that console brings its window up, or ends on --quit.

// The desktop's activation token this program was started with (Wayland's XDG_ACTIVATION_TOKEN,
// X11's DESKTOP_STARTUP_ID). Read before the application object exists, which takes it.
QString startActivationToken();

// The later start's side. `commandLine` is its arguments without the program's name. Success is
// an answer with nothing to print; a console that refuses or does not answer gives one line.
CommandLineAnswer handOffToConsole(link::LinkClient& console, const QStringList& commandLine,
                                   const QString& activationToken);

// What --quit answers when no console answered at the socket: that none runs, or the `problem`
// that kept the start from finding out.
CommandLineAnswer quitWithNoConsole(const QString& problem);

// The running console's side: brings `window()` up for a start, or calls `quit` for --quit once
// the asking start has its answer. `window` is null once the run is ending. A start's --profile
// NAME goes to `applyProfile`, which says why it cannot apply it (the start prints that and fails)
// or nothing; with --background the window stays as it is.
void answerLaterStarts(ConsoleService& service, std::function<QWidget*()> window,
                       std::function<void()> quit,
                       std::function<QString(const QString& name)> applyProfile = {});

// Shows, raises and activates the window, passing the start's activation token on to the
// desktop where the platform takes one.
void bringWindowUp(QWidget& window, const QString& activationToken);

}  // namespace aerolux
