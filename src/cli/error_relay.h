#pragma once

#include <QObject>
#include <QString>

namespace aerolux::cli {

// aeroluxctl's unhandled-error handler. Failures that reach it come from paths nobody awaits; a
// command that can tell whether one of them ends its work (the telemetry stream) listens here and
// decides; without a listener the message goes to stderr and the program goes on, as in the
// window.
class ErrorRelay : public QObject {
  Q_OBJECT

 public:
  static ErrorRelay& instance();
  // Makes this the handler of src/device's unhandled errors.
  static void install();

 signals:
  void reported(const QString& message);

 private:
  void report(const QString& message);
};

}  // namespace aerolux::cli
