/*
 * Paints a pill of icon and label inside a widget that leaves room around it for a shadow. The
 * outer size comes from sizeHint(), and bodyRect() cuts the visible button out of it; painting and
 * hit testing both use that rectangle, so they cannot drift apart.
 */
#include "extended_fab.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include "theme.h"
#include "ui_accessibility.h"

namespace aerolux {

namespace {
constexpr int kRadius = 16;
constexpr int kIconSize = 24;
constexpr int kLeadingPadding = 16;
constexpr int kTrailingPadding = 20;
constexpr int kGap = 12;
constexpr int kLabelPx = 14;
}  // namespace

ExtendedFab::ExtendedFab(const QString& glyph, const QString& text, QWidget* parent)
    : PaintedButton(parent), glyph_(glyph) {
  a11y::registerButton(staticMetaObject, QAccessible::Button);
  setText(text);
  setAccessibleName(text);
  setFont(theme::textFont(kLabelPx, QFont::Medium));
  // Comes last because sizeHint() measures the text with the font, and both must be set by then.
  resize(sizeHint());
}

QSize ExtendedFab::sizeHint() const {
  const int label = QFontMetrics(font()).horizontalAdvance(text());
  // A label 60 px wide gives 16 + 24 + 12 + 60 + 20 = 132, and with the margins a widget of 144 by
  // 68.
  const int width = kLeadingPadding + kIconSize + kGap + label + kTrailingPadding;
  return {width + 2 * kShadowMargin, kHeight + 2 * kShadowMargin};
}

QRect ExtendedFab::bodyRect() const {
  // Moves the body up by 2 px, leaving 4 px above and 8 below, since the shadow falls downwards.
  return rect().adjusted(kShadowMargin, kShadowMargin - 2, -kShadowMargin, -kShadowMargin - 2);
}

bool ExtendedFab::hitButton(const QPoint& pos) const { return bodyRect().contains(pos); }

void ExtendedFab::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF body = bodyRect();

  // Elevation: a few widening, fading outlines below the body.
  painter.setPen(Qt::NoPen);
  // The translucent layers overlap, so the shadow is darkest next to the body. The widest, i = 6,
  // reaches 3.6 px sideways and 5.4 px down, within the margins.
  for (int i = kShadowMargin; i >= 1; --i) {
    painter.setBrush(QColor(0, 0, 0, 7));
    painter.drawRoundedRect(body.adjusted(-i * 0.6, -i * 0.3, i * 0.6, i * 0.9), kRadius + i * 0.6,
                            kRadius + i * 0.6);
  }

  painter.setBrush(theme::color(theme::kPrimaryContainer));
  painter.drawRoundedRect(body, kRadius, kRadius);
  if (const double layer = stateLayerOpacity(); layer > 0) {
    painter.setBrush(theme::withAlpha(theme::kOnPrimaryContainer, layer));
    painter.drawRoundedRect(body, kRadius, kRadius);
  }
  if (showsFocus()) theme::paintFocusRing(painter, body, kRadius);

  const QColor content = theme::color(theme::kOnPrimaryContainer);
  painter.setPen(content);
  const QRectF icon(body.left() + kLeadingPadding, body.center().y() - kIconSize / 2.0, kIconSize,
                    kIconSize);
  painter.setFont(theme::iconFont(kIconSize));
  painter.drawText(icon, Qt::AlignCenter, glyph_);
  painter.setFont(font());
  const QRectF label(icon.right() + kGap, body.top(), body.right() - icon.right() - kGap,
                     body.height());
  painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter, text());
}

}  // namespace aerolux
