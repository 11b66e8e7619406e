#include "value_chip.h"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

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
  // It sits on a card of the surface colour and paints that colour outside its rounded frame
  // too, so a new value repaints nothing underneath.
  setAttribute(Qt::WA_OpaquePaintEvent);
  nameWidth_ = QFontMetrics(theme::textFont(kNamePx, QFont::Medium)).horizontalAdvance(name_);
}

void ValueChip::setValue(const QString& value, bool repaintNow) {
  if (value != value_) {
    value_ = value;
    updateDescription();
    repaintHeld_ = true;
  }
  if (repaintNow) repaintHeld();
}

void ValueChip::setStale(const QString& note) {
  if (note == staleNote_) return;
  staleNote_ = note;
  updateDescription();
  update(valueRect().toAlignedRect());
}

void ValueChip::updateDescription() {
  setAccessibleDescription(isStale() ? QStringLiteral("%1, stale: %2").arg(value_, staleNote_)
                                     : value_);
}

void ValueChip::repaintHeld() {
  if (!repaintHeld_) return;
  repaintHeld_ = false;
  // Telemetry changes the values up to twenty times a second; the frame, icon and name stay.
  update(valueRect().toAlignedRect());
}

QRectF ValueChip::labelRect() const {
  const double left = kLeading + kIconPx + kGap;
  return {left, (height() - kLabelHeight) / 2.0, width() - left - kTrailing, double(kLabelHeight)};
}

QRectF ValueChip::valueRect() const {
  const QRectF label = labelRect();
  const double nameRight = label.left() + nameWidth_;
  // Inside the one-pixel outline, also when the chip is no taller than the label.
  return QRectF(nameRight, label.top(), std::max(0.0, label.right() - nameRight), label.height())
      .intersected(QRectF(rect()).adjusted(1, 1, -1, -1));
}

QSize ValueChip::sizeHint() const { return {160, kPreferredHeight}; }
QSize ValueChip::minimumSizeHint() const { return {60, kLabelHeight}; }

void ValueChip::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QRectF label = labelRect();
  if (valueRect().toAlignedRect().contains(event->rect())) {
    // Only the value changed: it lies inside the chip's plain surface.
    painter.fillRect(event->rect(), theme::color(theme::kSurface));
    paintValue(painter, label);
    return;
  }
  painter.fillRect(event->rect(), theme::color(theme::kSurface));
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF chip = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setPen(QPen(theme::color(theme::kOutlineVariant), 1));
  painter.setBrush(theme::color(theme::kSurface));
  painter.drawRoundedRect(chip, kRadius, kRadius);

  const QRectF icon(kLeading, (height() - kIconPx) / 2.0, kIconPx, kIconPx);
  painter.setPen(theme::color(theme::kPrimary));
  painter.setFont(theme::iconFont(kIconPx));
  painter.drawText(icon, Qt::AlignCenter, glyph_);

  painter.setPen(theme::color(theme::kOnSurfaceVariant));
  painter.setFont(theme::textFont(kNamePx, QFont::Medium));
  painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter, name_);
  paintValue(painter, label);
}

void ValueChip::paintValue(QPainter& painter, const QRectF& label) {
  painter.setPen(isStale() ? theme::withAlpha(theme::kOnSurface, theme::kDisabledContentOpacity)
                           : theme::color(theme::kOnSurface));
  painter.setFont(theme::textFont(kValuePx, QFont::Bold));
  // A value too long for the chip keeps its start and loses its end to an ellipsis. Layouts are
  // kept per value for the room they were made for, so a value seen before is neither measured
  // nor laid out again.
  const int room = int(label.width()) - nameWidth_ - kGap;
  constexpr qsizetype kMaxLayouts = 64;
  if (room != layoutsRoom_) {
    layouts_.clear();
    layoutsRoom_ = room;
  }
  auto layout = layouts_.find(value_);
  if (layout == layouts_.end()) {
    if (layouts_.size() >= kMaxLayouts) layouts_.clear();
    const QFontMetrics metrics = painter.fontMetrics();
    const QString shown = metrics.horizontalAdvance(value_) <= room
                              ? value_
                              : metrics.elidedText(value_, Qt::ElideRight, std::max(0, room));
    Layout made{QStaticText(shown), QFontMetricsF(painter.font()).horizontalAdvance(shown)};
    made.text.setTextFormat(Qt::PlainText);
    made.text.setPerformanceHint(QStaticText::AggressiveCaching);
    made.text.prepare(QTransform(), painter.font());
    layout = layouts_.insert(value_, made);
  }
  // Exactly where drawText(label, AlignRight | AlignVCenter) puts it.
  const double top = label.top() + std::round((label.height() - layout->text.size().height()) / 2);
  painter.drawStaticText(QPointF(label.right() - layout->advance, top), layout->text);
}

}  // namespace aerolux
