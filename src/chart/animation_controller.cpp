/*
 * Drives _value through a QVariantAnimation and emits ticked() whenever it sets a value. _running
 * gates the animation's reports, so it is set after the animation is configured and cleared before
 * it is stopped.
 */
#include "animation_controller.h"

#include <QVariantAnimation>
#include <algorithm>

namespace aerolux {

AnimationController::AnimationController(std::chrono::milliseconds duration, QObject* parent)
    : QObject(parent),
      _animation(new QVariantAnimation(this)),
      _duration(std::max(duration, std::chrono::milliseconds(0))) {
  _animation->setEasingCurve(QEasingCurve::Linear);
  connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    if (!_running) return;  // setStartValue also reports a value
    _value = v.toDouble();
    emit ticked();
  });
  connect(_animation, &QVariantAnimation::finished, this, [this] {
    // Both fields change before the tick, so listeners already see isCompleted().
    _running = false;
    _value = 1.0;
    emit ticked();
  });
}

AnimationController::~AnimationController() {
  _running = false;
  _animation->stop();
}

void AnimationController::forward() {
  if (_running || _value >= 1.0) return;
  // Resuming at 0.25 of a 400 ms run leaves 300 ms, which keeps the speed unchanged.
  const auto remaining = int(double(_duration.count()) * (1.0 - _value));
  if (remaining <= 0) {
    _value = 1.0;
    emit ticked();
    return;
  }
  _animation->setStartValue(_value);
  _animation->setEndValue(1.0);
  _animation->setDuration(remaining);
  _running = true;
  _animation->start();
}

void AnimationController::setValue(double value) {
  _running = false;
  _animation->stop();
  _value = std::clamp(value, 0.0, 1.0);
  emit ticked();
}

}  // namespace aerolux
