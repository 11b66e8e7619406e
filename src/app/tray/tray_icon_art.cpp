#include "tray_icon_art.h"

#include <QHash>
#include <QPainter>
#include <QPixmap>

#include "material_icons.h"
#include "theme.h"

namespace aerolux {
namespace {

QPixmap drawIcon(const TrayIconLook& look, int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  const QRectF whole(0, 0, size, size);
  // A disc in the primary colour keeps the glyph readable on light and dark panels alike.
  painter.setPen(Qt::NoPen);
  painter.setBrush(theme::color(theme::kPrimary));
  painter.drawEllipse(whole.adjusted(0.5, 0.5, -0.5, -0.5));
  painter.setPen(theme::color(theme::kOnPrimary));
  if (look.gear) {
    // The gear as a digit fills the disc; the curve (gear 0) as the wind glyph.
    if (*look.gear > 0) {
      painter.setFont(theme::textFont(qRound(size * 0.7), QFont::Bold));
      painter.drawText(whole, Qt::AlignCenter, QString::number(*look.gear));
    } else {
      painter.setFont(theme::iconFont(qRound(size * 0.72)));
      painter.drawText(whole, Qt::AlignCenter, QString(QChar(icons::kWindPower)));
    }
  } else {
    painter.setFont(theme::iconFont(qRound(size * 0.72)));
    painter.drawText(whole, Qt::AlignCenter, QString(QChar(icons::kWindPower)));
  }
  if (look.badge) {
    const qreal badge = size * 0.42;
    const QRectF spot(size - badge, 0, badge, badge);
    painter.setPen(QPen(theme::color(theme::kOnError), qMax(1.0, size / 16.0)));
    painter.setBrush(theme::color(theme::kError));
    painter.drawEllipse(spot.adjusted(0.5, 0.5, -0.5, -0.5));
  }
  if (look.paused) {
    // Two bars in a light square at the lower right, where the error badge never is.
    const qreal mark = size * 0.46;
    const QRectF spot(size - mark, size - mark, mark, mark);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme::color(theme::kOnPrimary));
    painter.drawRoundedRect(spot, mark * 0.2, mark * 0.2);
    painter.setBrush(theme::color(theme::kPrimary));
    const qreal bar = mark * 0.2;
    const qreal top = spot.top() + mark * 0.22;
    const qreal height = mark * 0.56;
    painter.drawRect(QRectF(spot.left() + mark * 0.25, top, bar, height));
    painter.drawRect(QRectF(spot.right() - mark * 0.25 - bar, top, bar, height));
  }
  return pixmap;
}

}  // namespace

QIcon trayIcon(const TrayIconLook& look) {
  static QHash<int, QIcon> drawn;
  const int key =
      ((look.gear ? *look.gear + 1 : 0) * 2 + (look.badge ? 1 : 0)) * 2 + (look.paused ? 1 : 0);
  if (auto found = drawn.constFind(key); found != drawn.cend()) return *found;
  theme::ensureFonts();
  QIcon icon;
  for (const int size : {16, 22, 24, 32, 48, 64, 128}) icon.addPixmap(drawIcon(look, size));
  drawn.insert(key, icon);
  return icon;
}

}  // namespace aerolux
