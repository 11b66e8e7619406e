/*
 * Translates between control lines and their parts. Parsing checks only the number of words;
 * whether a verb, device or argument exists or makes sense is left to the caller.
 */
#include "control_language.h"

#include <vector>

#include "sim_text.h"

namespace aerolux::sim {
namespace {

// The words are views into text, so they must not outlive it; the parser copies them into its
// result. Runs of blanks give no empty words.
std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    size_t end = i;
    while (end < text.size() && text[end] != ' ' && text[end] != '\t') ++end;
    if (end > i) out.push_back(text.substr(i, end - i));
    i = end;
  }
  return out;
}

}  // namespace

std::optional<ControlLine> parseControlLine(std::string_view line, std::string& error) {
  line = trim(line);
  if (line.empty() || line.front() == '#') return ControlLine{};
  const size_t space = line.find_first_of(" \t");
  // Without a blank, space is npos and the whole line is the verb.
  const std::string_view verb = line.substr(0, space);
  const std::string_view rest =
      space == std::string_view::npos ? std::string_view() : trim(line.substr(space));
  if (verb == "reset" || verb == "log") {
    return ControlLine{std::string(verb), {}, std::string(rest)};
  }
  const auto args = words(rest);
  if (verb == "fail_exit") {
    if (args.size() != 1) {
      error = "usage: fail_exit N|always";
      return std::nullopt;
    }
    return ControlLine{std::string(verb), {}, std::string(args[0])};
  }
  if (args.empty() || args.size() > 2) {
    error = "usage: " + std::string(verb) + " DEVICE [ARGUMENT]";
    return std::nullopt;
  }
  return ControlLine{std::string(verb), std::string(args[0]),
                     args.size() > 1 ? std::string(args[1]) : std::string()};
}

std::string controlLineText(std::string_view verb, std::string_view device,
                            std::string_view argument) {
  std::string line(verb);
  // Empty parts leave no double blank: "fail_exit", "" and "3" give "fail_exit 3".
  for (std::string_view word : {device, argument}) {
    if (word.empty()) continue;
    line += ' ';
    line += word;
  }
  return line;
}

}  // namespace aerolux::sim
