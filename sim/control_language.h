#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace aerolux::sim {

// One line of the control language, taken apart:
//   reset [CONFIG]           log TEXT                 fail_exit N|always
//   VERB DEVICE [ARGUMENT]   (the verbs that act on one device: fault_injection.cpp)
// "reset" and "log" keep the rest of the line as it is; the others are split at blanks.
struct ControlLine {
  std::string verb;  // empty for a blank line or a comment: nothing to do
  std::string device;
  std::string argument;
};

// nullopt with `error` set when the line has the wrong number of words for its verb.
std::optional<ControlLine> parseControlLine(std::string_view line, std::string& error);

// The line a control call stands for, as the log records it: "VERB [DEVICE] [ARGUMENT]".
std::string controlLineText(std::string_view verb, std::string_view device,
                            std::string_view argument);

}  // namespace aerolux::sim
