#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include "fan_limits.h"
#include "sample_format.h"

namespace aerolux::cli {

// One run of a command: the options every command shares and the command's own arguments.
struct Invocation {
  const QCommandLineParser& parser;  // for the command's own options
  QStringList arguments;             // positional arguments after the command's name
  QString serial;                    // --serial
  QString path;                      // --path
  Format format = Format::Human;
  bool verbose = false;
  QString command;  // its name, "curve set"
  bool direct = false;  // --direct: the fan itself, even while a console runs
};

// A command of aeroluxctl. Each lives in its own file and is listed in commands.cpp.
struct Command {
  const char* name;            // as typed: "status", "curve set"
  const char* arguments = "";  // for the usage line: "N", "GEAR PWM"
  QString summary;             // one line for the list of commands
  QString description;
  // Runs it; returns the exit status. Failures are thrown (CliError, DeviceError,
  // CurveFileError) and reported by main.
  QCoro::Task<int> (*run)(const Invocation& call);
  // It sends to the fan, and so takes --safe.
  bool sends = false;
  // A command that sends but must leave the fan in a gear of its own (a profile's) takes no --safe.
  bool offersSafe = true;
  // While a console runs it is the console's to carry out (the command takes --direct).
  bool viaConsole = false;
  // The command's own options besides --safe. They may stand anywhere on the command line, before
  // or after the command, so main needs them before it knows which command it runs.
  QList<QCommandLineOption> options = {};
  // Those of its options that may be given more than once, each time for another item.
  QStringList repeatable = {};
  // Adds the command's positional arguments (for its --help), if it takes any.
  void (*configure)(QCommandLineParser& parser) = nullptr;
};

const QList<const Command*>& commands();

// The command's own options, with --safe for one that sends and --direct for one the console
// carries out.
QList<QCommandLineOption> ownOptions(const Command& command);
bool safeOption(const QCommandLineParser& parser);
bool directOption(const QCommandLineParser& parser);

// Parses a whole number in `range` from an argument; a CliError (usage) names `what` and the
// fan's range with its `unit` (" %", " s"): "the gear must be a whole number, 0 to 4, not "-1"".
int wholeArgument(const QString& text, WholeRange range, const QString& what,
                  const QString& unit = {});
// A whole number of at least 1 (a count, a length) where only the program sets the upper end.
int positiveArgument(const QString& text, const QString& what);

}  // namespace aerolux::cli
