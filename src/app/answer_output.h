#pragma once

#include "command_line.h"

namespace aerolux {

// Gives the command line's answer where the person who asked can read it, and returns the exit
// status. A Windows window program starts without standard streams: run from a console it writes
// to that console, and started in another way (a file dropped on it, a shortcut with arguments)
// it shows the answer in the system's message box. Elsewhere, and on Windows wherever the streams
// were given (redirected to a file or a pipe), it writes to them.
int giveAnswer(const CommandLineAnswer& answer);

}  // namespace aerolux
