#pragma once

#include <QString>
#include <functional>

#include "file_chooser.h"

namespace aerolux {

// Asks the user for a file and calls `done` with its path (empty on a cancel), later. The page
// answers with its file chooser and the window; tests answer themselves.
using FileQuestion = std::function<void(const FileChooser::Request& request,
                                        std::function<void(const QString& path)> done)>;

// Where a file question starts when no earlier file says otherwise: the user's documents folder
// when there is one, else the home folder (a fresh account has no Documents yet, and a dialog
// started in a folder that does not exist offers the folder's name as a file name).
QString startFolder();

}  // namespace aerolux
