/*
 * Builds a vertical rail of checkable destinations, with optional actions below them, and paints
 * each entry as a glyph in a pill over a label. A click travels out as destinationSelected() with
 * the entry's index and changes nothing in the rail itself. The selection comes back through
 * setSelected(), which checks the matching entry and so triggers its selected look. Actions reuse
 * the destination's painting but are not checkable, and their clicks are left to whoever receives
 * the pointer from addAction().
 */
#include "navigation_rail.h"

#include <QPainter>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "theme.h"
#include "ui_accessibility.h"

namespace aerolux {

namespace {
constexpr int kIndicatorWidth = 56;
constexpr int kIndicatorHeight = 32;
constexpr int kIconSize = 24;
constexpr int kLabelPx = 12;
constexpr int kLabelGap = 4;
}  // namespace

RailDestination::RailDestination(const QString& label, QWidget* parent) : PaintedButton(parent) {
  a11y::registerButton(staticMetaObject, QAccessible::PageTab);
  setText(label);
  setAccessibleName(label);
  setCheckable(true);
  setFixedSize(kWidth, kHeight);
}

void RailDestination::setGlyph(const QString& glyph) {
  if (glyph == glyph_) return;
  glyph_ = glyph;
  update();
}

void RailDestination::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const bool selected = isChecked();
  // Centred in the 80 px width, the pill spans x 12 to 68 and y 4 to 36.
  const QRectF pill((width() - kIndicatorWidth) / 2.0, 4, kIndicatorWidth, kIndicatorHeight);
  const double radius = kIndicatorHeight / 2.0;

  painter.setPen(Qt::NoPen);
  if (selected) {
    painter.setBrush(theme::color(theme::kSecondaryContainer));
    painter.drawRoundedRect(pill, radius, radius);
  }
  if (const double layer = stateLayerOpacity(); layer > 0) {
    painter.setBrush(theme::withAlpha(theme::kOnSurface, layer));
    painter.drawRoundedRect(pill, radius, radius);
  }
  // The radius grows by the same 3 px as the rectangle, which keeps the ring's curve parallel to
  // the pill's. The ring's rectangle starts at y 1, still inside the widget.
  if (showsFocus()) theme::paintFocusRing(painter, pill.adjusted(-3, -3, 3, 3), radius + 3);

  painter.setPen(theme::color(selected ? theme::kOnSecondaryContainer : theme::kOnSurfaceVariant));
  painter.setFont(theme::iconFont(kIconSize));
  painter.drawText(pill, Qt::AlignCenter, glyph_);

  painter.setPen(theme::color(selected ? theme::kOnSurface : theme::kOnSurfaceVariant));
  painter.setFont(theme::textFont(kLabelPx, selected ? QFont::Bold : QFont::Medium));
  // Takes what is left under the pill: from y 40, 24 px high.
  const QRectF label(0, pill.bottom() + kLabelGap, width(), height() - pill.bottom() - kLabelGap);
  painter.drawText(label, Qt::AlignHCenter | Qt::AlignTop, text());
}

RailAction::RailAction(const QString& label, QWidget* parent) : RailDestination(label, parent) {
  // The base constructor registered its own meta-object as a page tab; this registers the derived
  // class under its own role.
  a11y::registerButton(staticMetaObject, QAccessible::PushButton);
  setCheckable(false);
}

void RailAction::setCaption(const QString& caption) {
  // Measured in the Medium weight because an action is never checked and so never painted bold.
  // The 8 px leave a 4 px margin on each side.
  const QString shown = QFontMetrics(theme::textFont(kLabelPx, QFont::Medium))
                            .elidedText(caption, Qt::ElideRight, kWidth - 8);
  if (shown != text()) {
    setText(shown);
    update();
  }
  // Screen readers get the full caption even when the visible text is cut. It is left empty when
  // it would only repeat the name.
  setAccessibleDescription(caption == accessibleName() ? QString() : caption);
}

NavigationRail::NavigationRail(const QStringList& labels, QWidget* parent) : QWidget(parent) {
  setAccessibleName(QStringLiteral("Navigation"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 12, 0, 12);
  layout->setSpacing(12);
  for (int i = 0; i < labels.size(); ++i) {
    auto* destination = new RailDestination(labels[i], this);
    destination->setObjectName(QStringLiteral("rail_%1").arg(labels[i]));
    // The index is captured by value, so each button keeps reporting its own position after the
    // loop ends.
    connect(destination, &QAbstractButton::clicked, this,
            [this, i] { emit destinationSelected(i); });
    layout->addWidget(destination, 0, Qt::AlignHCenter);
    destinations_.append(destination);
  }
  layout->addStretch(1);
  setFixedWidth(RailDestination::kWidth);
}

RailAction* NavigationRail::addAction(const QString& label, const QString& glyph) {
  auto* action = new RailAction(label, this);
  action->setObjectName(QStringLiteral("rail_%1").arg(label));
  action->setGlyph(glyph);
  auto* layout = static_cast<QVBoxLayout*>(this->layout());
  // Below the destinations, above the stretch.
  layout->insertWidget(destinations_.size() + actions_, action, 0, Qt::AlignHCenter);
  ++actions_;
  return action;
}

void NavigationRail::setGlyphs(const QStringList& glyphs) {
  // A shorter list leaves the remaining glyphs unchanged, and surplus entries are ignored.
  for (int i = 0; i < destinations_.size() && i < glyphs.size(); ++i) {
    destinations_[i]->setGlyph(glyphs[i]);
  }
}

void NavigationRail::setSelected(int index) {
  for (int i = 0; i < destinations_.size(); ++i) {
    // Keeps toggled() from firing when the selection is only being rendered.
    const QSignalBlocker blocker(destinations_[i]);
    // An index that matches no destination, such as -1, leaves them all unchecked.
    destinations_[i]->setChecked(i == index);
  }
}

}  // namespace aerolux
