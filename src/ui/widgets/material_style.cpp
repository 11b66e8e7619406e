/*
 * Draws check box indicators and their focus ring, and supplies the metrics, hints and palette
 * that go with them, leaving the rest to the Fusion base style. Qt asks pixelMetric() for the
 * indicator's size, then calls drawPrimitive() with a rectangle that drawCheckBox() fills. Both
 * the indicator's halo and the ring around the label depend on showsKeyboardFocus(), so they
 * appear together. That test reads a property kept on the widget by the keyboard conventions
 * filter; until it has been set, no focus is shown.
 */
#include "material_style.h"

#include <QCheckBox>
#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>

#include "keyboard_conventions.h"
#include "theme.h"

namespace aerolux {

namespace {

constexpr int kIndicatorSize = 18;
// How far the focus ring of a check box stands out around its label; the style sheet's padding of
// check boxes leaves that room.
constexpr int kRingOutsetX = 4;
// Smaller than the horizontal outset; both are clipped to the widget's rectangle when the ring is
// drawn.
constexpr int kRingOutsetY = 2;

// A click gives a check box the focus too, but only focus that came by the keyboard is shown
// (the same rule as for the buttons, see keyboard_conventions.h).
bool showsKeyboardFocus(const QStyleOption* option, const QWidget* widget) {
  if (!(option->state & QStyle::State_HasFocus)) return false;
  // A missing property converts to false. The style option's own flag is consulted only when there
  // is no widget to ask.
  if (widget) return widget->property(kKeyboardFocusProperty).toBool();
  return option->state & QStyle::State_KeyboardFocusChange;
}

void drawCheckBox(const QStyleOption* option, QPainter* painter, const QWidget* widget) {
  const bool enabled = option->state & QStyle::State_Enabled;
  // The partly checked state is filled like the checked one; only the mark drawn on top differs.
  const bool on = option->state & (QStyle::State_On | QStyle::State_NoChange);
  const QRectF box = QRectF(option->rect).adjusted(1, 1, -1, -1);
  // The painter belongs to the caller, so pen, brush and render hints are put back by restore() at
  // the end.
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  if (showsKeyboardFocus(option, widget)) {
    painter->setPen(Qt::NoPen);
    painter->setBrush(theme::withAlpha(theme::kPrimary, theme::kFocusOpacity));
    // The last two arguments are radii, not diameters: a 16 px box gets a halo about 30 px across,
    // reaching beyond the 18 px indicator. It is painted first so that the box lies on top.
    painter->drawEllipse(box.center(), box.width() * 0.95, box.height() * 0.95);
  } else if (enabled && (option->state & QStyle::State_MouseOver)) {
    painter->setPen(Qt::NoPen);
    painter->setBrush(
        theme::withAlpha(on ? theme::kPrimary : theme::kOnSurface, theme::kHoverOpacity));
    painter->drawEllipse(box.center(), box.width() * 0.95, box.height() * 0.95);
  }
  const QColor accent = enabled
                            ? theme::color(theme::kPrimary)
                            : theme::withAlpha(theme::kOnSurface, theme::kDisabledContentOpacity);
  if (on) {
    painter->setPen(Qt::NoPen);
    painter->setBrush(accent);
    painter->drawRoundedRect(box, 2, 2);
    QPen mark(enabled ? theme::color(theme::kOnPrimary) : theme::color(theme::kSurface), 2);
    mark.setCapStyle(Qt::RoundCap);
    mark.setJoinStyle(Qt::RoundJoin);
    painter->setPen(mark);
    painter->setBrush(Qt::NoBrush);
    const double w = box.width();
    QPainterPath path;
    if (option->state & QStyle::State_NoChange) {
      // Partly checked is a dash across the middle half: from 4 to 12 px in a 16 px box.
      path.moveTo(box.left() + w * 0.25, box.center().y());
      path.lineTo(box.right() - w * 0.25, box.center().y());
    } else {
      // The vertical offsets are fractions of the width too, so the mark keeps its shape only in a
      // square box. At 16 px it runs through about (3.5, 8.3), (6.7, 11.5) and (12.8, 4.8).
      path.moveTo(box.left() + w * 0.22, box.top() + w * 0.52);
      path.lineTo(box.left() + w * 0.42, box.top() + w * 0.72);
      path.lineTo(box.left() + w * 0.80, box.top() + w * 0.30);
    }
    painter->drawPath(path);
  } else {
    const QColor border = enabled ? theme::color(theme::kOnSurfaceVariant) : accent;
    painter->setPen(QPen(border, 2));
    painter->setBrush(Qt::NoBrush);
    // A 2 px pen reaches 1 px to either side of its path, so the inset makes the outline's outer
    // edge match that of the filled box.
    painter->drawRoundedRect(box.adjusted(1, 1, -1, -1), 2, 2);
  }
  painter->restore();
}

}  // namespace

// QProxyStyle takes ownership of the Fusion style.
MaterialStyle::MaterialStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void MaterialStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                  QPainter* painter, const QWidget* widget) const {
  switch (element) {
    case PE_IndicatorCheckBox:
      drawCheckBox(option, painter, widget);
      return;
    case PE_FrameFocusRect:
      // Reached by the keyboard, a check box's tinted indicator is too faint to find: a ring
      // around its label marks it, as on the painted controls. Other controls paint their own.
      if (qobject_cast<const QCheckBox*>(widget) && showsKeyboardFocus(option, widget)) {
        // Grown beyond the label, then cut to the widget, since anything outside it would be
        // clipped and leave the ring open.
        const QRect around =
            option->rect.adjusted(-kRingOutsetX, -kRingOutsetY, kRingOutsetX, kRingOutsetY)
                .intersected(widget->rect());
        theme::paintFocusRing(*painter, around, 4);
      }
      // Returning without the base call suppresses Fusion's focus frame for every widget that asks
      // this style for one.
      return;
    default:
      QProxyStyle::drawPrimitive(element, option, painter, widget);
  }
}

int MaterialStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                               const QWidget* widget) const {
  switch (metric) {
    case PM_IndicatorWidth:
    case PM_IndicatorHeight:
      return kIndicatorSize;
    case PM_CheckBoxLabelSpacing:
      return 8;
    default:
      return QProxyStyle::pixelMetric(metric, option, widget);
  }
}

int MaterialStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                             QStyleHintReturn* returnData) const {
  switch (hint) {
    case SH_ToolTip_WakeUpDelay:
      return 500;
    case SH_Slider_AbsoluteSetButtons:
      // A left click on a slider's groove jumps to that point instead of moving by a page step.
      return Qt::LeftButton;
    default:
      return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
}

// The incoming palette is replaced as a whole, not adjusted.
void MaterialStyle::polish(QPalette& palette) { palette = materialPalette(); }

QPalette materialPalette() {
  using theme::color;
  QPalette p;
  const QColor surface = color(theme::kSurface);
  const QColor onSurface = color(theme::kOnSurface);
  const QColor disabledText = theme::withAlpha(theme::kOnSurface, theme::kDisabledContentOpacity);
  p.setColor(QPalette::Window, surface);
  p.setColor(QPalette::WindowText, onSurface);
  p.setColor(QPalette::Base, surface);
  p.setColor(QPalette::AlternateBase, color(theme::kSurfaceContainer));
  p.setColor(QPalette::Text, onSurface);
  p.setColor(QPalette::PlaceholderText, color(theme::kOnSurfaceVariant));
  p.setColor(QPalette::Button, color(theme::kSurfaceContainerLow));
  p.setColor(QPalette::ButtonText, color(theme::kPrimary));
  p.setColor(QPalette::BrightText, color(theme::kOnPrimary));
  p.setColor(QPalette::Highlight, color(theme::kPrimaryContainer));
  p.setColor(QPalette::HighlightedText, color(theme::kOnPrimaryContainer));
  p.setColor(QPalette::Link, color(theme::kPrimary));
  p.setColor(QPalette::ToolTipBase, color(theme::kInverseSurface));
  p.setColor(QPalette::ToolTipText, color(theme::kInverseOnSurface));
  p.setColor(QPalette::Light, surface);
  p.setColor(QPalette::Midlight, color(theme::kSurfaceVariant));
  p.setColor(QPalette::Mid, color(theme::kOutlineVariant));
  p.setColor(QPalette::Dark, color(theme::kOutline));
  p.setColor(QPalette::Shadow, theme::withAlpha(0xFF000000, 0.3));
  // setColor() without a group writes all groups, so these disabled colours must come after the
  // general ones above or they would be overwritten.
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    p.setColor(QPalette::Disabled, role, disabledText);
  }
  p.setColor(QPalette::Disabled, QPalette::Base, surface);
  return p;
}

}  // namespace aerolux
