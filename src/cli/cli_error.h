#pragma once

#include <QString>
#include <stdexcept>

namespace aerolux::cli {

// Exit statuses scripts can rely on.
enum ExitStatus : int {
  kExitOk = 0,
  kExitDeviceFailure = 1,  // the device or the protocol failed (also: no fan found)
  kExitUsage = 2,          // the command line was wrong, or a value or curve file was refused
  // A command that sends, stopped by a signal, ends with 128 plus its number, as a shell reports
  // a program the signal ended: 130 for SIGINT, 143 for SIGTERM.
  kExitSignalBase = 128,
};

// A failure the program reports itself, with its exit status. The message is one or two plain
// lines for stderr, without the program's name.
class CliError : public std::runtime_error {
 public:
  CliError(int status, const QString& message)
      : std::runtime_error(message.toStdString()), status_(status), message_(message) {}
  int status() const { return status_; }
  const QString& message() const { return message_; }

 private:
  int status_;
  QString message_;
};

// A command that sends, stopped by SIGINT, SIGTERM or SIGHUP: the write in flight finished and
// nothing was written after it. How far it got is part of the result.
class StoppedError : public CliError {
 public:
  StoppedError(int signal, int sent, int commands, const QString& message)
      : CliError(kExitSignalBase + signal, message),
        signal_(signal),
        sent_(sent),
        commands_(commands) {}
  int signal() const { return signal_; }
  int sent() const { return sent_; }
  int commands() const { return commands_; }

 private:
  int signal_;
  int sent_;
  int commands_;
};

// "SIGTERM" for SIGTERM's number.
QString signalName(int signal);

inline CliError usageError(const QString& message) { return CliError(kExitUsage, message); }
inline CliError deviceFailure(const QString& message) {
  return CliError(kExitDeviceFailure, message);
}

}  // namespace aerolux::cli
