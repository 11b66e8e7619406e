/*
 * Draws a switch whose look depends on one number, position_, running from 0 (off) to 1 (on). A
 * click merely emits a request; when the owner answers with setChecked(), Qt calls
 * checkStateSet(), which moves position_ to the new end, animated or at once. Each animation step
 * stores the value and repaints, and paintEvent() derives colours, thumb size and thumb place from
 * it.
 */
#include "material_switch.h"

#include <QPainter>

#include "theme.h"
#include "ui_accessibility.h"

namespace aerolux {

namespace {
constexpr double kTrackWidth = 52;
constexpr double kTrackHeight = 32;

// Linear blend per channel, alpha included: t = 0 gives a, t = 1 gives b.
QColor mix(const QColor& a, const QColor& b, double t) {
  return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                          float(a.greenF() + (b.greenF() - a.greenF()) * t),
                          float(a.blueF() + (b.blueF() - a.blueF()) * t),
                          float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}
}  // namespace

MaterialSwitch::MaterialSwitch(const QString& name, QWidget* parent) : PaintedButton(parent) {
  a11y::registerButton(staticMetaObject, QAccessible::CheckBox);
  setText(name);
  setAccessibleName(name);
  setCheckable(true);
  setFixedSize(sizeHint());
  animation_.setDuration(kAnimationMs);
  animation_.setEasingCurve(QEasingCurve::InOutCubic);
  connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    position_ = value.toDouble();
    update();
  });
  // Relies on a click leaving isChecked() as it was: the value sent is its opposite at the moment
  // clicked arrives.
  connect(this, &QAbstractButton::clicked, this, [this] { emit toggleRequested(!isChecked()); });
}

MaterialSwitch::~MaterialSwitch() {
  // Disconnected before the stop, so no animation signal can reach an object that is being
  // destroyed.
  QObject::disconnect(&animation_, nullptr, this, nullptr);
  animation_.stop();
}

void MaterialSwitch::checkStateSet() {
  const double target = isChecked() ? 1.0 : 0.0;
  // Qt calls this for every setChecked, also one that changes nothing (a page refresh does that at
  // every telemetry sample); restarting the animation then would keep animation frames running.
  if (animation_.state() == QAbstractAnimation::Running ? animation_.endValue().toDouble() == target
                                                        : position_ == target) {
    return;
  }
  animation_.stop();
  // Nobody would see the movement, so the thumb goes to its end position directly.
  if (!isVisible() || !painted_) {
    position_ = target;
    update();
    return;
  }
  // Starting from the present position avoids a jump when the direction changes midway: at 0.4 on
  // the way to on, a switch-off runs from 0.4 to 0.
  animation_.setStartValue(position_);
  animation_.setEndValue(target);
  animation_.start();
}

void MaterialSwitch::paintEvent(QPaintEvent*) {
  painted_ = true;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double t = position_;
  const QRectF track((width() - kTrackWidth) / 2.0, (height() - kTrackHeight) / 2.0, kTrackWidth,
                     kTrackHeight);
  const double r = kTrackHeight / 2.0;

  const QColor offTrack = theme::color(theme::kSurfaceVariant);
  const QColor onTrack = theme::color(theme::kPrimary);
  const QColor outline = theme::color(theme::kOutline);
  // The outline blends into the track's colour and is dropped once the thumb has arrived.
  painter.setPen(t < 1.0 ? QPen(mix(outline, onTrack, t), 2) : QPen(Qt::NoPen));
  painter.setBrush(mix(offTrack, onTrack, t));
  painter.drawRoundedRect(track.adjusted(1, 1, -1, -1), r - 1, r - 1);
  if (showsFocus()) theme::paintFocusRing(painter, track.adjusted(-3, -3, 3, 3), r + 3);

  // The diameter grows from 16 to 24 on the way, so it is 20 at the midpoint; held down, it is 28
  // at either end.
  const double thumbSize = isDown() ? 28 : 16 + 8 * t;
  const double left = track.left() + r;
  const double right = track.right() - r;
  // The centre stays one track radius away from both ends, which leaves 52 - 32 = 20 px of travel.
  const QPointF centre(left + (right - left) * t, track.center().y());
  if (const double layer = stateLayerOpacity(); layer > 0) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme::withAlpha(t > 0.5 ? theme::kPrimary : theme::kOnSurface, layer));
    // With a radius of 20 this circle just fits the 60 by 40 widget at both end positions.
    painter.drawEllipse(centre, 20, 20);
  }
  painter.setPen(Qt::NoPen);
  painter.setBrush(mix(outline, theme::color(theme::kOnPrimary), t));
  painter.drawEllipse(centre, thumbSize / 2, thumbSize / 2);
  if (t > 0.5) {
    // The check mark of the on position, in the track's colour.
    QPen mark(theme::color(theme::kPrimary), 2);
    mark.setCapStyle(Qt::RoundCap);
    painter.setPen(mark);
    // Lets the mark grow with the second half of the movement: 0 at t = 0.5, 2.75 at 0.75 and 5.5
    // at the end.
    const double s = 5.5 * (t - 0.5) * 2;
    painter.drawPolyline(QPolygonF{centre + QPointF(-s, 0), centre + QPointF(-s * 0.35, s * 0.6),
                                   centre + QPointF(s, -s * 0.6)});
  }
}

}  // namespace aerolux
