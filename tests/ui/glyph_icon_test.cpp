/*
 * Checks that an icon made from a font glyph is rendered afresh for each screen density. The test
 * asks the icon for pixmaps at several ratios and compares each, pixel for pixel, with the same
 * glyph painted directly at that size; an image scaled from another size would differ at its
 * edges.
 */
#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <cmath>

#include "material_icons.h"
#include "theme.h"

namespace aerolux {
namespace {

// The glyph as the font draws it straight into `px` device pixels: what a sharp icon looks like.
QImage direct(const QString& glyph, int px, const QColor& color) {
  QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setPen(color);
  painter.setFont(theme::iconFont(px));
  painter.drawText(QRect(0, 0, px, px), Qt::AlignCenter, glyph);
  return image;
}

int maxAlpha(const QImage& image) {
  int alpha = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) alpha = std::max(alpha, qAlpha(image.pixel(x, y)));
  }
  return alpha;
}

TEST(GlyphIcon, IsDrawnAtTheScreenDensityNotScaledFromAnother) {
  // The icon font has to be loaded before the first glyph is drawn.
  theme::ensureFonts();
  const QString glyph = icons::glyph(icons::kSpeed);
  const QColor color = theme::color(theme::kOnSurfaceVariant);
  const QIcon icon = theme::glyphIcon(glyph, 20, color);
  for (const double ratio : {1.0, 1.25, 1.5, 2.0, 3.0}) {
    const QPixmap pixmap = icon.pixmap(QSize(20, 20), ratio);
    // 20 * 1.25 gives 25 device pixels, 20 * 1.5 gives 30.
    const int px = int(std::lround(20 * ratio));
    ASSERT_EQ(pixmap.size(), QSize(px, px)) << ratio;
    EXPECT_DOUBLE_EQ(pixmap.devicePixelRatio(), ratio);
    // Images of different formats do not compare equal, so the pixmap is brought to the format
    // direct() paints in.
    EXPECT_EQ(pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
              direct(glyph, px, color))
        << ratio;
  }
  const QImage normal = icon.pixmap(QSize(20, 20), 2.0).toImage();
  const QImage disabled = icon.pixmap(QSize(20, 20), 2.0, QIcon::Disabled).toImage();
  // The strongest pixel stands for the opacity of the whole glyph: disabled, it must be under half
  // of normal.
  EXPECT_LT(maxAlpha(disabled), maxAlpha(normal) / 2);
}

}  // namespace
}  // namespace aerolux
