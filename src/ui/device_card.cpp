/*
 * Keeps two full text lines and a shortened copy of each, and paints only the shortened copies
 * over the base card. A change of device or of width recomputes the copies through elide(), so
 * painting never has to measure what fits.
 */
#include "device_card.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

#include "theme.h"
#include "ui_accessibility.h"

namespace aerolux {

namespace {
constexpr int kPadding = 16;
constexpr int kTitlePx = 16;
constexpr int kSerialPx = 14;
constexpr int kLineGap = 4;
}  // namespace

DeviceCard::DeviceCard(QWidget* parent) : Card(Style::Filled, parent) {
  a11y::registerLabel(staticMetaObject);
  setFixedHeight(kHeight);
  // The prefixes make both lines differ from the empty members, so this first call passes the
  // equality check and sets the accessible texts.
  setDevice(QString(), QString());
}

void DeviceCard::setDevice(const QString& productString, const QString& serial) {
  QString title = QStringLiteral("MAVEK.") + productString;
  QString serialLine = QStringLiteral("SN: ") + serial;
  if (title == title_ && serialLine == serialLine_) return;
  title_ = std::move(title);
  serialLine_ = std::move(serialLine);
  setAccessibleName(title_);
  setAccessibleDescription(serialLine_);
  elide();
  update();
}

QRectF DeviceCard::textArea() const {
  // The right edge lies at 0.6 of the width: a 400 px card gives 16 + 224 = 240.
  return QRectF(kPadding, 0, width() * 0.6 - kPadding, height());
}

void DeviceCard::elide() {
  // A card 20 px wide would give 12 - 16 = -4, hence the clamp to 0. The fonts measured here must
  // match those in paintEvent(), or the shortened lines may not fit.
  const int room = std::max(0, int(textArea().width()));
  shownTitle_ =
      QFontMetrics(theme::textFont(kTitlePx, QFont::Bold)).elidedText(title_, Qt::ElideRight, room);
  shownSerialLine_ = QFontMetrics(theme::textFont(kSerialPx, QFont::Bold))
                         .elidedText(serialLine_, Qt::ElideRight, room);
}

void DeviceCard::resizeEvent(QResizeEvent* event) {
  Card::resizeEvent(event);
  elide();
}

void DeviceCard::paintEvent(QPaintEvent* event) {
  Card::paintEvent(event);
  QPainter painter(this);
  const QRectF area = textArea();
  const QFont titleFont = theme::textFont(kTitlePx, QFont::Bold);
  const QFont serialFont = theme::textFont(kSerialPx, QFont::Bold);
  const double titleHeight = QFontMetricsF(titleFont).height();
  const double serialHeight = QFontMetricsF(serialFont).height();
  // Centres both lines and their gap as one block: at height 90, lines of 20 and 18 px start at 45
  // - 42 / 2 = 24.
  const double top = area.center().y() - (titleHeight + kLineGap + serialHeight) / 2;

  painter.setPen(theme::color(theme::kOnSurface));
  painter.setFont(titleFont);
  painter.drawText(QRectF(area.left(), top, area.width(), titleHeight),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownTitle_);
  painter.setPen(theme::color(theme::kOnSurfaceVariant));
  painter.setFont(serialFont);
  painter.drawText(QRectF(area.left(), top + titleHeight + kLineGap, area.width(), serialHeight),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownSerialLine_);
}

}  // namespace aerolux
