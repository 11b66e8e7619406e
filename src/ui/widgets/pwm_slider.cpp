/*
 * Replaces the mouse handling and painting of a horizontal QSlider, while keys, range and value
 * stay with the base class. One mapping from pixels to values serves press, move and release, and
 * its inverse places the thumb, so the thumb lands on the value nearest the pointer. Between press
 * and release the slider counts as down, which lets moves through and strengthens the halo. A
 * separate flag remembers whether focus came by the keyboard and decides whether the focus ring is
 * painted.
 */
#include "pwm_slider.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "keyboard_conventions.h"
#include "theme.h"

namespace aerolux {

namespace {
constexpr double kThumbRadius = 10;
constexpr double kHaloRadius = 20;
constexpr double kSliderTrackHeight = 4;
constexpr double kSidePadding = 24;
constexpr double kLabelWidth = 40;
constexpr double kLabelHeight = 28;
constexpr int kBubbleLabelPx = 13;
// Ticks closer than this would merge into a dotted line; they are then left out.
constexpr double kMinTickSpacing = 6;
}  // namespace

PwmSlider::PwmSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
  // Move events now arrive without a button held as well, which is why mouseMoveEvent() checks for
  // a running drag.
  setMouseTracking(true);
  setFixedHeight(kHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setTracking(true);
}

double PwmSlider::trackLeft() const { return kSidePadding; }
// Keeps the track at least 1 px long however narrow the widget is, so valueAt() never divides by
// zero.
double PwmSlider::trackRight() const { return std::max(trackLeft() + 1, width() - kSidePadding); }
double PwmSlider::trackY() const { return height() - 24.0; }

QPointF PwmSlider::thumbCentre() const {
  // An empty range would divide by zero; with 1 in its place the thumb rests at the left end.
  const double span = std::max(1, maximum() - minimum());
  const double t = double(sliderPosition() - minimum()) / span;
  return {trackLeft() + t * (trackRight() - trackLeft()), trackY()};
}

int PwmSlider::valueAt(double x) const {
  // Positions beyond the track stick to its ends, so a drag may leave the widget. With a width of
  // 300 the track runs from 24 to 276; for a range of 0 to 10, x = 100 gives 76 / 252 = 0.30,
  // which rounds to 3.
  const double t = std::clamp((x - trackLeft()) / (trackRight() - trackLeft()), 0.0, 1.0);
  return minimum() + int(std::lround(t * (maximum() - minimum())));
}

void PwmSlider::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  event->accept();
  // Goes before the position is set, because QSlider emits sliderMoved() only while the slider is
  // down.
  setSliderDown(true);
  setSliderPosition(valueAt(event->position().x()));
  update();
}

void PwmSlider::mouseMoveEvent(QMouseEvent* event) {
  if (!isSliderDown()) {
    event->ignore();
    return;
  }
  event->accept();
  setSliderPosition(valueAt(event->position().x()));
}

void PwmSlider::mouseReleaseEvent(QMouseEvent* event) {
  if (!isSliderDown() || event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  event->accept();
  // Set before the slider is released, so that a receiver of sliderReleased() finds the final
  // position.
  setSliderPosition(valueAt(event->position().x()));
  setSliderDown(false);
  update();
}

void PwmSlider::focusInEvent(QFocusEvent* event) {
  // Only the keyboard shows the focus; a window that comes back keeps the look it had.
  if (const auto keyboard = keyboardFocusAfter(*event)) keyboardFocus_ = *keyboard;
  QSlider::focusInEvent(event);
  update();
}

void PwmSlider::focusOutEvent(QFocusEvent* event) {
  if (const auto keyboard = keyboardFocusAfter(*event)) keyboardFocus_ = *keyboard;
  QSlider::focusOutEvent(event);
  update();
}

void PwmSlider::keyPressEvent(QKeyEvent* event) {
  // Any key pressed here counts as keyboard use, even after the focus came by a click. The
  // update() below shows the ring also when the key leaves the value unchanged.
  keyboardFocus_ = true;
  QSlider::keyPressEvent(event);
  update();
}

void PwmSlider::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QPointF thumb = thumbCentre();
  const double y = trackY();
  const double half = kSliderTrackHeight / 2;
  const QColor primary = theme::color(theme::kPrimary);

  painter.setPen(Qt::NoPen);
  painter.setBrush(theme::color(theme::kSurfaceVariant));
  painter.drawRoundedRect(
      QRectF(trackLeft(), y - half, trackRight() - trackLeft(), kSliderTrackHeight), half, half);
  painter.setBrush(primary);
  painter.drawRoundedRect(
      QRectF(trackLeft(), y - half, thumb.x() - trackLeft(), kSliderTrackHeight), half, half);

  const int steps = maximum() - minimum();
  // On a 252 px track, 10 steps lie 25.2 px apart and get ticks; 100 steps lie 2.5 px apart and
  // get none. The zero case avoids a division for an empty range.
  const double spacing = steps > 0 ? (trackRight() - trackLeft()) / steps : 0;
  if (steps > 0 && spacing >= kMinTickSpacing) {
    const QColor activeTick = theme::withAlpha(theme::kOnPrimary, 0.6);
    const QColor inactiveTick = theme::withAlpha(theme::kOnSurfaceVariant, 0.45);
    for (int i = 0; i <= steps; ++i) {
      const double x = trackLeft() + i * spacing;
      // Ticks up to the thumb lie on the filled part of the track and need the contrasting colour.
      painter.setBrush(x <= thumb.x() ? activeTick : inactiveTick);
      painter.drawEllipse(QPointF(x, y), 1.0, 1.0);
    }
  }

  const bool hover = underMouse() && isEnabled();
  // Focus that came by a click brings no halo of its own, but it does raise the opacity of a hover
  // halo to the pressed level.
  if (isSliderDown() || (hasFocus() && keyboardFocus_) || hover) {
    const double opacity =
        isSliderDown() || hasFocus() ? theme::kPressOpacity : theme::kHoverOpacity;
    painter.setBrush(theme::withAlpha(theme::kPrimary, opacity));
    painter.drawEllipse(thumb, kHaloRadius, kHaloRadius);
  }
  if (hasFocus() && keyboardFocus_) {
    painter.setPen(QPen(primary, 2));
    painter.setBrush(Qt::NoBrush);
    // With a 2 px pen the ring covers radii 18 to 20, ending flush with the halo.
    painter.drawEllipse(thumb, kHaloRadius - 1, kHaloRadius - 1);
    // Without this the thumb and the bubble below would be outlined with the ring's pen.
    painter.setPen(Qt::NoPen);
  }
  painter.setBrush(primary);
  painter.drawEllipse(thumb, kThumbRadius, kThumbRadius);

  if (showsValueLabel()) {
    // The value label: a rounded bubble pointing at the thumb.
    const QRectF bubble(thumb.x() - kLabelWidth / 2, y - kThumbRadius - 10 - kLabelHeight,
                        kLabelWidth, kLabelHeight);
    QPainterPath path;
    path.addRoundedRect(bubble, kLabelHeight / 2, kLabelHeight / 2);
    QPainterPath pointer;
    // The pointer starts 1 px inside the bubble so that the two overlap and unite into one shape.
    // The bubble ends 20 px above the track's centre and the tip 14 px above it, 4 px clear of the
    // thumb.
    pointer.moveTo(bubble.center().x() - 6, bubble.bottom() - 1);
    pointer.lineTo(bubble.center().x(), bubble.bottom() + 6);
    pointer.lineTo(bubble.center().x() + 6, bubble.bottom() - 1);
    pointer.closeSubpath();
    painter.setBrush(primary);
    painter.drawPath(path.united(pointer));
    painter.setPen(theme::color(theme::kOnPrimary));
    painter.setFont(theme::textFont(kBubbleLabelPx, QFont::Medium));
    painter.drawText(bubble, Qt::AlignCenter, QString::number(sliderPosition()));
  }
}

}  // namespace aerolux
