#pragma once

#include <QString>

namespace aerolux {

// Where the user's profiles are kept: ~/.config/aerolux/profiles (under $XDG_CONFIG_HOME) on
// Linux, %APPDATA%\aerolux\profiles on Windows. The folder need not exist yet.
QString profileFolder();

}  // namespace aerolux
