#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <cstdio>

namespace aerolux {

// The window's own command line: --help and --version print and end; --quit ends the running
// console; anything else of its own is refused. It is read once, before the application object
// exists, so that neither an answer nor a refusal needs Qt's window system (a display). Qt's own
// options are let through to Qt, which takes them out of the command line when the application
// object is made.
struct CommandLineAnswer {
  enum class Action { Run, Print, Refuse };
  Action action = Action::Run;
  // What to print on standard output (Print) or standard error (Refuse, one line).
  QString text;
  int status = 0;
  // What a run is asked to do beyond opening the window (Run only).
  bool quit = false;
  // Start in the tray without a window (as at login); the window opens when no tray shows up.
  bool background = false;
  // The profile to apply once the fan is open (--profile NAME); empty for none.
  QString profile{};
};

// An option that Qt 6.4's QGuiApplication and QApplication document, as Qt reads it: with one
// dash or two, its value in the next argument or after '=' as `value` says.
struct QtOption {
  enum class Value { None, Next, NextOrAttached };
  const char* name;  // with one dash: "-platform"
  Value value;
  const char* valueName;  // for the help: "name"; empty without a value
};

// Qt has no way to name its options before an application object exists, so they are kept here.
const QList<QtOption>& qtOptions();

// `arguments` as the program got them, its name first. Help and version win wherever they stand;
// Qt's options with their values are passed over; anything else is refused.
CommandLineAnswer readCommandLine(const QStringList& arguments);

// Writes the answer's text where it goes and gives the exit status: the answer's own, or 1 with
// one line on `err` when the text to print could not be written (a full disk); a refusal keeps its
// own status.
int printAnswer(const CommandLineAnswer& answer, std::FILE* out, std::FILE* err);

}  // namespace aerolux
