#pragma once

#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>

namespace aerolux {

// The console side of the unhandled-error handler. A line identical to the one before is not
// written again: the first is written at once, its repeats are counted, and "(repeated N times)"
// follows when a different line comes or a second after the first repeat not yet told. A fan that
// fails every command the same way then costs a line a second, not a line per command. The one
// single-shot timer runs only while repeats wait to be told.
class RepeatedLineFolder {
 public:
  using Write = std::function<void(const QString& line)>;

  explicit RepeatedLineFolder(Write write,
                              std::chrono::milliseconds window = std::chrono::seconds(1));
  // Tells the repeats not yet told.
  ~RepeatedLineFolder();
  RepeatedLineFolder(const RepeatedLineFolder&) = delete;
  RepeatedLineFolder& operator=(const RepeatedLineFolder&) = delete;

  void add(const QString& line);
  // Whether repeats wait to be told (the timer runs).
  bool waiting() const { return repeats_ > 0; }

 private:
  void tellRepeats();

  Write write_;
  std::optional<QString> last_;
  int repeats_ = 0;
  QTimer timer_;
};

// Installs the program's unhandled-error handler: a console line per error (folded as above), and
// the message handed to `showInWindow` in a later loop step (so that showing it never runs inside
// the code that failed).
void installErrorReporting(std::function<void(const QString&)> showInWindow);

// The console line of a failed HID registration at start-up: the error as a sentence of its own,
// then that the application may not work as expected.
QString registrationFailureLine(const QString& error);

}  // namespace aerolux
