/*
 * Paints rounded card backgrounds and one-pixel divider lines in theme colours, with the style
 * given at construction choosing between a filled and an outlined card.
 */
#include "card.h"

#include <QPainter>

#include "theme.h"

namespace aerolux {

Card::Card(Style style, QWidget* parent) : QWidget(parent), style_(style) {}

void Card::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double r = theme::kCardRadius;
  if (style_ == Style::Filled) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme::color(theme::kSurfaceVariant));
    painter.drawRoundedRect(rect(), r, r);
  } else {
    painter.setPen(QPen(theme::color(theme::kOutlineVariant), 1));
    painter.setBrush(theme::color(theme::kSurface));
    // The inset keeps the whole border inside the widget; the filled style has no pen and needs
    // none.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
  }
}

// The orientation is not stored: it fixes the thickness at 1 here, and paintEvent() simply fills
// whatever area results.
Divider::Divider(Qt::Orientation orientation, QWidget* parent) : QWidget(parent) {
  if (orientation == Qt::Horizontal) {
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  } else {
    setFixedWidth(1);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  }
}

void Divider::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), theme::color(theme::kOutlineVariant));
}

}  // namespace aerolux
