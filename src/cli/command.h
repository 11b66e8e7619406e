#pragma once

#include <QCommandLineParser>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

namespace aerolux::cli {

enum class Format { Human, Json, Csv };

// One run of a command: the options every command shares and the command's own arguments.
struct Invocation {
  const QCommandLineParser& parser;  // for the command's own options
  QStringList arguments;             // positional arguments after the command's name
  QString serial;                    // --serial
  QString path;                      // --path
  Format format = Format::Human;
  bool verbose = false;
};

// A command of aeroluxctl. Each lives in its own file and is listed in commands.cpp.
struct Command {
  const char* name;       // as typed: "status", "curve set"
  const char* arguments;  // for the usage line: "N", "GEAR PWM"
  const char* summary;    // one line for the list of commands
  const char* description;
  // Adds the command's own options and positional arguments (for its --help).
  void (*configure)(QCommandLineParser& parser);
  // Runs it; returns the exit status. Failures are thrown (CliError, DeviceError,
  // CurveFileError) and reported by main.
  QCoro::Task<int> (*run)(const Invocation& call);
};

const QList<const Command*>& commands();

// --safe, for the commands that send.
void addSafeOption(QCommandLineParser& parser);
bool safeOption(const QCommandLineParser& parser);

// Parses a whole number in [low, high] from an argument; a CliError (usage) names `what`.
int wholeArgument(const QString& text, int low, int high, const QString& what);

}  // namespace aerolux::cli
