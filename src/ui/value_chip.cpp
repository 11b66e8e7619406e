/*
 * Draws an icon, a name and a value as one rounded chip, without child widgets. The glyph and the
 * name are fixed at construction; setValue() stores a new value and schedules a repaint, and
 * paintEvent() works out all positions afresh from the current size.
 */
#include "value_chip.h"

#include <QPainter>
#include <algorithm>

#include "theme.h"
#include "ui_accessibility.h"

namespace aerolux {

namespace {
constexpr int kRadius = 8;
constexpr int kIconPx = 18;
constexpr int kLeading = 6;
constexpr int kGap = 6;
constexpr int kTrailing = 10;
constexpr int kPreferredHeight = 32;
constexpr int kNamePx = 12;
constexpr int kValuePx = 14;
}  // namespace

ValueChip::ValueChip(const QString& glyph, const QString& name, QWidget* parent)
    : QWidget(parent), glyph_(glyph), name_(name) {
  a11y::registerLabel(staticMetaObject);
  setAccessibleName(name);
  // A new value never changes the chip's size, so it never re-runs the window's layout.
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  setAttribute(Qt::WA_OpaquePaintEvent, false);
}

// An unchanged value costs neither a repaint nor an accessibility update. update() only schedules
// the paint, so several changes before the next one are drawn together.
void ValueChip::setValue(const QString& value) {
  if (value == value_) return;
  value_ = value;
  setAccessibleDescription(value);
  update();
}

QSize ValueChip::sizeHint() const { return {160, kPreferredHeight}; }
QSize ValueChip::minimumSizeHint() const { return {60, kLabelHeight}; }

void ValueChip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The half-pixel inset keeps the one-pixel border, which is centred on its path, inside the
  // widget.
  const QRectF chip = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setPen(QPen(theme::color(theme::kOutlineVariant), 1));
  painter.setBrush(theme::color(theme::kSurface));
  painter.drawRoundedRect(chip, kRadius, kRadius);

  const double labelTop = (height() - kLabelHeight) / 2.0;
  const QRectF icon(kLeading, (height() - kIconPx) / 2.0, kIconPx, kIconPx);
  painter.setPen(theme::color(theme::kPrimary));
  painter.setFont(theme::iconFont(kIconPx));
  painter.drawText(icon, Qt::AlignCenter, glyph_);

  // At a width of 160 the icon ends at 24, so the label starts at 30, is 120 wide and stops 10
  // short of the right edge.
  const QRectF label(icon.right() + kGap, labelTop, width() - icon.right() - kGap - kTrailing,
                     kLabelHeight);
  painter.setPen(theme::color(theme::kOnSurfaceVariant));
  painter.setFont(theme::textFont(kNamePx, QFont::Medium));
  painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter, name_);
  // Must be measured while the name's font is still set, since the value's font below has other
  // widths.
  const int nameWidth = painter.fontMetrics().horizontalAdvance(name_);

  painter.setPen(theme::color(theme::kOnSurface));
  painter.setFont(theme::textFont(kValuePx, QFont::Bold));
  // A value too long for the chip keeps its start and loses its end to an ellipsis.
  const int room = int(label.width()) - nameWidth - kGap;
  // With a label of 120 and a name of 30, the value gets 84. In a narrow chip the room can fall
  // below zero, hence the clamp.
  const QString shown = painter.fontMetrics().elidedText(value_, Qt::ElideRight, std::max(0, room));
  painter.drawText(label, Qt::AlignRight | Qt::AlignVCenter, shown);
}

}  // namespace aerolux
