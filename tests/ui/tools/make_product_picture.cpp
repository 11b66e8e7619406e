// Draws the product picture of the live panel (a small USB desk fan) and writes it as a PNG.
// Run once when the picture should change: make_product_picture <out.png>; the result is kept
// in assets/ventaro.png.

#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTransform>
#include <cmath>
#include <cstdio>

namespace {

// Paints a desk fan with QPainter on a transparent 300 by 220 canvas and saves it to the path
// given on the command line. All parts use fixed canvas coordinates; the guard, blades and yoke
// are also placed from kCentre and kGuardRadius. Painting runs from back to front: shadow, cable,
// foot, neck, then the guard, which paints the blades between its back and its grille. Later parts
// cover the ends of earlier ones, so the order of calls matters. The helpers share one painter and
// leave pen and brush changed unless they save and restore it, so each sets its own before
// drawing.
constexpr int kWidth = 300;
constexpr int kHeight = 220;
const QPointF kCentre(150, 92);
constexpr double kGuardRadius = 78;

void drawShadow(QPainter& p) {
  QRadialGradient shadow(QPointF(150, 204), 80);
  shadow.setColorAt(0.0, QColor(0, 0, 0, 70));
  shadow.setColorAt(1.0, QColor(0, 0, 0, 0));
  p.save();
  // Scaling between the two translations keeps (150, 204) fixed while flattening the circle and
  // its gradient together: a radius of 80 becomes 12.8 vertically, so the shadow ends near y 217,
  // inside the canvas.
  p.translate(150, 204);
  p.scale(1.0, 0.16);
  p.translate(-150, -204);
  p.setPen(Qt::NoPen);
  p.setBrush(shadow);
  p.drawEllipse(QPointF(150, 204), 80, 80);
  p.restore();
}

void drawCable(QPainter& p) {
  QPainterPath cable;
  // The cable starts inside the foot's outline, so the foot painted afterwards hides this end.
  cable.moveTo(196, 192);
  cable.cubicTo(226, 200, 242, 188, 250, 172);
  cable.cubicTo(255, 162, 260, 156, 266, 152);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(0x5f, 0x63, 0x68), 4, Qt::SolidLine, Qt::RoundCap));
  p.drawPath(cable);
  // USB-A plug.
  p.save();
  p.translate(268, 151);
  // With y pointing down, a negative angle tilts the plug up to the right; its tip, 23 units
  // along, lands near (287, 138).
  p.rotate(-34);
  p.setPen(Qt::NoPen);
  QLinearGradient body(0, -6, 0, 6);
  body.setColorAt(0, QColor(0x70, 0x74, 0x7a));
  body.setColorAt(1, QColor(0x3c, 0x40, 0x43));
  p.setBrush(body);
  p.drawRoundedRect(QRectF(-4, -6, 16, 12), 2.5, 2.5);
  QLinearGradient metal(0, -5, 0, 5);
  metal.setColorAt(0, QColor(0xe8, 0xea, 0xed));
  metal.setColorAt(1, QColor(0x9a, 0xa0, 0xa6));
  p.setBrush(metal);
  p.drawRect(QRectF(12, -5, 11, 10));
  p.setBrush(QColor(0x5f, 0x63, 0x68));
  p.drawRect(QRectF(15, -2.5, 3, 2));
  p.drawRect(QRectF(19, -2.5, 3, 2));
  p.restore();
}

void drawBase(QPainter& p) {
  // Oval foot seen slightly from above.
  QLinearGradient side(0, 186, 0, 204);
  side.setColorAt(0, QColor(0xd9, 0xdb, 0xe0));
  side.setColorAt(1, QColor(0xa8, 0xac, 0xb3));
  p.setPen(Qt::NoPen);
  p.setBrush(side);
  p.drawRoundedRect(QRectF(96, 184, 108, 18), 9, 9);
  QLinearGradient top(0, 176, 0, 194);
  top.setColorAt(0, QColor(0xff, 0xff, 0xff));
  top.setColorAt(1, QColor(0xe3, 0xe5, 0xe9));
  p.setBrush(top);
  // Overlaps the top of the side wall, leaving the wall's lower part visible as the foot's
  // thickness.
  p.drawEllipse(QRectF(96, 175, 108, 20));
  // Power button.
  p.setBrush(QColor(0x67, 0x50, 0xa4));
  p.drawEllipse(QPointF(178, 185.5), 3.2, 2.2);
}

void drawNeck(QPainter& p) {
  // A yoke from the foot to both sides of the guard.
  QLinearGradient metal(130, 0, 170, 0);
  metal.setColorAt(0, QColor(0xc4, 0xc7, 0xcc));
  metal.setColorAt(0.45, QColor(0xfb, 0xfb, 0xfc));
  metal.setColorAt(1, QColor(0xb0, 0xb4, 0xba));
  p.setPen(Qt::NoPen);
  p.setBrush(metal);
  p.drawRoundedRect(QRectF(141, 150, 18, 34), 6, 6);
  QPainterPath yoke;
  // The ends lie 4 units outside the guard radius, at x 68 and 232, where the pivots are drawn
  // below.
  yoke.moveTo(kCentre.x() - kGuardRadius - 4, kCentre.y());
  yoke.cubicTo(kCentre.x() - kGuardRadius - 6, 150, 120, 162, 150, 162);
  yoke.cubicTo(180, 162, kCentre.x() + kGuardRadius + 6, 150, kCentre.x() + kGuardRadius + 4,
               kCentre.y());
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(0xb8, 0xbc, 0xc2), 7, Qt::SolidLine, Qt::RoundCap));
  p.drawPath(yoke);
  // Retracing the path with a pen of 3 over one of 7 leaves a darker edge of 2 units on each side.
  p.setPen(QPen(QColor(0xf4, 0xf5, 0xf7), 3, Qt::SolidLine, Qt::RoundCap));
  p.drawPath(yoke);
  for (double side : {-1.0, 1.0}) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x9a, 0xa0, 0xa6));
    p.drawEllipse(QPointF(kCentre.x() + side * (kGuardRadius + 4), kCentre.y()), 5.5, 5.5);
    p.setBrush(QColor(0xe8, 0xea, 0xed));
    p.drawEllipse(QPointF(kCentre.x() + side * (kGuardRadius + 4), kCentre.y()), 2.5, 2.5);
  }
}

void drawBlades(QPainter& p) {
  constexpr int kBlades = 5;
  for (int i = 0; i < kBlades; ++i) {
    p.save();
    p.translate(kCentre);
    // Blades stand 72 degrees apart, at 12, 84, 156, 228 and 300. The restore at the end of each
    // pass stops these rotations from adding up.
    p.rotate(i * 360.0 / kBlades + 12);
    QPainterPath blade;
    blade.moveTo(0, -6);
    // The control points stay within about 76.4 units of the centre, which keeps the curve inside
    // the guard radius of 78.
    blade.cubicTo(14, -26, 44, -40, 64, -27);
    blade.cubicTo(74, -19, 71, -3, 59, 4);
    blade.cubicTo(41, 12, 18, 10, 0, 6);
    blade.closeSubpath();
    QLinearGradient fill(0, -30, 60, 10);
    fill.setColorAt(0, QColor(0xb9, 0xa8, 0xe8, 235));
    fill.setColorAt(1, QColor(0x8e, 0x7c, 0xc8, 235));
    p.setPen(QPen(QColor(0x6f, 0x5c, 0xb0, 160), 1));
    p.setBrush(fill);
    p.drawPath(blade);
    p.restore();
  }
}

void drawGuard(QPainter& p) {
  // Back ring and body.
  p.setPen(Qt::NoPen);
  QRadialGradient inside(kCentre, kGuardRadius);
  inside.setColorAt(0, QColor(0xf1, 0xee, 0xf8));
  inside.setColorAt(1, QColor(0xd8, 0xd4, 0xe4));
  p.setBrush(inside);
  p.drawEllipse(kCentre, kGuardRadius, kGuardRadius);
  drawBlades(p);

  // Front grille: rings and spokes.
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(0x80, 0x86, 0x8b, 150), 1.1));
  for (double r : {20.0, 34.0, 48.0, 62.0}) p.drawEllipse(kCentre, r, r);
  constexpr int kSpokes = 24;
  for (int i = 0; i < kSpokes; ++i) {
    // Spokes are 15 degrees apart. They start at 14, just outside the hub, and end at 74, under
    // the rim's stroke, which covers 72 to 80.
    const double a = i * 2 * M_PI / kSpokes;
    p.drawLine(kCentre + QPointF(std::cos(a), std::sin(a)) * 14,
               kCentre + QPointF(std::cos(a), std::sin(a)) * (kGuardRadius - 4));
  }

  // Outer rim.
  QLinearGradient rim(kCentre.x(), kCentre.y() - kGuardRadius, kCentre.x(),
                      kCentre.y() + kGuardRadius);
  rim.setColorAt(0, QColor(0xff, 0xff, 0xff));
  rim.setColorAt(1, QColor(0xbd, 0xc1, 0xc6));
  p.setPen(QPen(QBrush(rim), 8));
  p.drawEllipse(kCentre, kGuardRadius - 2, kGuardRadius - 2);
  p.setPen(QPen(QColor(0x9a, 0xa0, 0xa6), 1));
  p.drawEllipse(kCentre, kGuardRadius + 2, kGuardRadius + 2);

  // Hub with the maker's mark.
  QRadialGradient hub(kCentre - QPointF(4, 4), 16);
  hub.setColorAt(0, QColor(0xff, 0xff, 0xff));
  hub.setColorAt(1, QColor(0xc9, 0xcd, 0xd2));
  p.setPen(QPen(QColor(0x9a, 0xa0, 0xa6), 1));
  p.setBrush(hub);
  p.drawEllipse(kCentre, 13, 13);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x67, 0x50, 0xa4));
  p.drawEllipse(kCentre, 4.5, 4.5);

  // A soft highlight across the top left of the grille.
  QPainterPath gloss;
  gloss.addEllipse(kCentre, kGuardRadius - 6, kGuardRadius - 6);
  // Fades out just past the centre; beyond that point the gradient keeps its last, fully
  // transparent colour.
  QLinearGradient shine(kCentre.x() - 60, kCentre.y() - 60, kCentre.x() + 10, kCentre.y() + 10);
  shine.setColorAt(0, QColor(255, 255, 255, 90));
  shine.setColorAt(1, QColor(255, 255, 255, 0));
  p.setBrush(shine);
  p.drawPath(gloss);
}

}  // namespace

int main(int argc, char** argv) {
  // Qt removes the options it recognises from argc and argv, so the count below sees only what
  // remains.
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_product_picture <out.png>\n");
    return 2;
  }
  QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds uninitialised pixels, so it must be cleared before painting.
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  drawShadow(p);
  drawCable(p);
  drawBase(p);
  drawNeck(p);
  drawGuard(p);
  p.end();
  // QImage picks the format from the file name's suffix. The exit code is 1 if saving fails and 2
  // for wrong usage.
  return image.save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
