#pragma once

#include <QString>
#include <stdexcept>

namespace aerolux::cli {

// Exit statuses scripts can rely on.
enum ExitStatus : int {
  kExitOk = 0,
  kExitDeviceFailure = 1,  // the device or the protocol failed (also: no fan found)
  kExitUsage = 2,          // the command line was wrong, or a value or curve file was refused
};

// A failure the program reports itself, with its exit status. The message is one or two plain
// lines for stderr, without the program's name.
class CliError : public std::runtime_error {
 public:
  CliError(ExitStatus status, const QString& message)
      : std::runtime_error(message.toStdString()), status_(status), message_(message) {}
  ExitStatus status() const { return status_; }
  const QString& message() const { return message_; }

 private:
  ExitStatus status_;
  QString message_;
};

inline CliError usageError(const QString& message) { return CliError(kExitUsage, message); }
inline CliError deviceFailure(const QString& message) {
  return CliError(kExitDeviceFailure, message);
}

}  // namespace aerolux::cli
