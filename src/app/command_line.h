#pragma once

#include <QString>
#include <QStringList>
#include <cstdio>

namespace aerolux {

// The window's own command line: --help and --version print and end; --quit ends the running
// console; anything else of its own is refused. Qt takes its options (-platform, -style,
// -qwindowgeometry, ...) out of the command line when the application object is made; what
// remains is read here.
struct CommandLineAnswer {
  enum class Action { Run, Print, Refuse };
  Action action = Action::Run;
  // What to print on standard output (Print) or standard error (Refuse, one line).
  QString text;
  int status = 0;
  // What a run is asked to do beyond opening the window (Run only).
  bool quit = false;
};

// `arguments` as the program got them, its name first. Help and version win wherever they stand,
// so that the first pass can be made over the whole command line before Qt's window system starts
// (they need no display) while Qt's own options are still among the arguments.
CommandLineAnswer readCommandLine(const QStringList& arguments);

// Writes the answer's text where it goes and gives the exit status: the answer's own, or 1 with
// one line on `err` when the text to print could not be written (a full disk); a refusal keeps its
// own status.
int printAnswer(const CommandLineAnswer& answer, std::FILE* out, std::FILE* err);

}  // namespace aerolux
