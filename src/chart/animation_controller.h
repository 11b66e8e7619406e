#pragma once

#include <QObject>
#include <chrono>

class QVariantAnimation;

namespace aerolux {

// A value that runs linearly from 0 to 1 over a duration, advanced by Qt's animation timer (one
// step per frame) and only while it runs. Every step emits ticked(); an idle controller costs
// nothing.
class AnimationController : public QObject {
  Q_OBJECT

 public:
  explicit AnimationController(std::chrono::milliseconds duration, QObject* parent = nullptr);
  ~AnimationController() override;

  double value() const { return _value; }
  bool isAnimating() const { return _running; }
  // At the start and not running: what a fresh controller is, and what forward() acts on.
  bool isDismissed() const { return !_running && _value <= 0.0; }
  bool isCompleted() const { return !_running && _value >= 1.0; }
  std::chrono::milliseconds duration() const { return _duration; }

  // Runs from the current value to 1 in the remaining share of the duration.
  void forward();
  // Stops and jumps to `value` (clamped to 0..1). For showing a fixed frame, e.g. in tests and
  // previews; a value between 0 and 1 is no longer dismissed, so forward() alone resumes it.
  void setValue(double value);

 signals:
  void ticked();

 private:
  QVariantAnimation* _animation;
  std::chrono::milliseconds _duration;
  double _value = 0.0;
  bool _running = false;
};

}  // namespace aerolux
