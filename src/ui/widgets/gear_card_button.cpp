/*
 * Paints a gear card in layers: the card shape, a hover or press tint, the focus ring, then two
 * icon-font glyphs. The checked state decides the fill, outline and badge colour, while the base
 * class supplies the tint opacity and decides when the focus ring shows. Nothing here changes the
 * checked state, so a click leaves the look as it was until the owner calls setChecked().
 */
#include "gear_card_button.h"

#include <QPainter>

#include "theme.h"
#include "ui_accessibility.h"

namespace aerolux {

namespace {
constexpr int kPicturePx = 64;
constexpr int kBadgePx = 32;
constexpr int kPadding = 16;
// Over an outlined card the usual hover layer comes within a shade of the filled card that marks
// the selection; a hovered card must read as lighter than a selected one.
constexpr double kOutlinedHoverOpacity = theme::kHoverOpacity / 2;
}  // namespace

GearCardButton::GearCardButton(int number, QWidget* parent) : PaintedButton(parent) {
  a11y::registerButton(staticMetaObject, QAccessible::Button);
  const QString name = QStringLiteral("Gear %1").arg(number);
  setText(name);
  setAccessibleName(name);
  // setChecked() has no effect on a button that is not checkable, so without this the card could
  // never be drawn filled.
  setCheckable(true);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void GearCardButton::setGlyphs(const QString& picture, const QString& badge) {
  if (picture == picture_ && badge == badge_) return;
  picture_ = picture;
  badge_ = badge;
  update();
}

void GearCardButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const bool filled = isChecked();
  // The half-pixel inset centres the 1 px outline on whole pixels, which keeps it sharp and inside
  // the widget.
  const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const double r = theme::kCardRadius;

  if (filled) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme::color(theme::kSurfaceVariant));
  } else {
    painter.setPen(QPen(theme::color(theme::kOutlineVariant), 1));
    painter.setBrush(theme::color(theme::kSurface));
  }
  painter.drawRoundedRect(card, r, r);
  double layer = stateLayerOpacity();
  // Only hover is weakened: a press keeps its full tint, and a zero layer (disabled or idle) stays
  // zero.
  if (!filled && !isDown() && layer > 0) layer = kOutlinedHoverOpacity;
  if (layer > 0) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme::withAlpha(theme::kOnSurface, layer));
    painter.drawRoundedRect(card, r, r);
  }
  if (showsFocus()) theme::paintFocusRing(painter, rect(), r);

  painter.setPen(theme::color(theme::kPrimary));
  painter.setFont(theme::iconFont(kPicturePx));
  painter.drawText(QRectF(kPadding, kPadding - 4, kPicturePx, kPicturePx), Qt::AlignCenter,
                   picture_);
  painter.setPen(theme::color(filled ? theme::kOnSurface : theme::kOnSurfaceVariant));
  painter.setFont(theme::iconFont(kBadgePx));
  // Placed from the right and bottom edges, so it moves with the card's width. At 120 by 128 it
  // starts at (74, 84), clear of the picture, which ends at y 76.
  painter.drawText(QRectF(width() - kPadding - kBadgePx + 2, height() - kPadding - kBadgePx + 4,
                          kBadgePx, kBadgePx),
                   Qt::AlignCenter, badge_);
}

}  // namespace aerolux
