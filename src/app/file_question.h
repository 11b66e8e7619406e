#pragma once

#include <QString>
#include <functional>

#include "file_chooser.h"

namespace aerolux {

// Asks the user for a file and calls `done` with its path (empty on a cancel), later. The page
// answers with its file chooser and the window; tests answer themselves.
using FileQuestion = std::function<void(const FileChooser::Request& request,
                                        std::function<void(const QString& path)> done)>;

}  // namespace aerolux
