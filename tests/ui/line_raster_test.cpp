#include "line_raster.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <cmath>
#include <random>
#include <vector>

namespace aerolux::live {
namespace {

constexpr QRgb kColor = 0xFF00BCD4;
constexpr QSize kSize(200, 160);

// The same segments as QPainter strokes them with the chart's former pen: 2 wide, square caps,
// antialiased.
QImage byQPainter(const QPolygonF& line) {
  QImage image(kSize, QImage::Format_RGB32);
  image.fill(Qt::white);
  std::vector<QLineF> segments;
  for (qsizetype i = 1; i < line.size(); ++i) segments.emplace_back(line[i - 1], line[i]);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(kColor), 2.0, Qt::SolidLine, Qt::SquareCap));
  painter.drawLines(segments.data(), int(segments.size()));
  return image;
}

QImage byRaster(const QPolygonF& line, double scale = 1, QPointF origin = {}) {
  QImage image(kSize, QImage::Format_RGB32);
  image.fill(Qt::white);
  strokePolyline(image, line, kColor, 2.0 * scale, scale, origin, image.rect());
  return image;
}

// How much of white the red channel lost: the line's cover of a pixel, 0..255.
int ink(const QImage& image, int x, int y) { return 255 - qRed(image.pixel(x, y)); }

struct Comparison {
  double inkRatio = 0;    // total cover, ours against QPainter's
  double difference = 0;  // summed per-pixel difference against QPainter's total cover
};

Comparison compare(const QImage& ours, const QImage& reference) {
  double inkOurs = 0, inkReference = 0, difference = 0;
  for (int y = 0; y < kSize.height(); ++y) {
    for (int x = 0; x < kSize.width(); ++x) {
      inkOurs += ink(ours, x, y);
      inkReference += ink(reference, x, y);
      difference += std::abs(ink(ours, x, y) - ink(reference, x, y));
    }
  }
  return {inkOurs / inkReference, difference / inkReference};
}

QPolygonF noise(int points, double step, double amplitude) {
  std::mt19937 random(5);
  std::uniform_real_distribution<double> u(-1, 1);
  QPolygonF line;
  for (int i = 0; i < points; ++i) line << QPointF(10 + i * step, 80 + amplitude * u(random));
  return line;
}

// The lines cover what QPainter's cover: all but exactly on horizontal and vertical lines, within
// a few per cent elsewhere, from sparse to dense telemetry. Where strokes overlap, QPainter blends
// each over the others and a pixel here takes the largest cover of any, so dense telemetry, where
// every pixel is under several strokes, comes out some per cent lighter than QPainter's.
TEST(LineRasterTest, CoversWhatQPainterCovers) {
  struct Case {
    const char* name;
    QPolygonF line;
    double maxInkError;
    double maxDifference;
  };
  const Case cases[] = {
      {"horizontal, off the pixel grid", QPolygonF{{10.3, 50.4}, {180.7, 50.4}}, 0.01, 0.01},
      {"vertical, off the pixel grid", QPolygonF{{50.5, 20.2}, {50.5, 140.7}}, 0.01, 0.01},
      {"diagonal", QPolygonF{{20.2, 20.3}, {150.1, 150.6}}, 0.02, 0.06},
      {"shallow", QPolygonF{{20.2, 60.3}, {190.1, 90.6}}, 0.02, 0.06},
      {"steps of a few pixels", noise(40, 4.5, 30), 0.02, 0.06},
      {"two points per pixel, swinging", noise(340, 0.5, 3), 0.06, 0.1},
      {"a flat run with a spike",
       QPolygonF{{10, 100}, {90, 100}, {90.5, 30}, {91, 100}, {190, 100}}, 0.02, 0.06},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Comparison result = compare(byRaster(c.line), byQPainter(c.line));
    EXPECT_NEAR(result.inkRatio, 1.0, c.maxInkError);
    EXPECT_LT(result.difference, c.maxDifference);
  }
}

// Strokes that overlap cover their pixels once: a line that doubles back on itself, or runs
// through many joints, draws exactly as the single stroke over the same pixels, antialiased edges
// included.
TEST(LineRasterTest, OverlappingStrokesCoverOnce) {
  const QImage single = byRaster(QPolygonF{{10.3, 50.4}, {150.6, 50.4}});
  EXPECT_EQ(byRaster(QPolygonF{{10.3, 50.4}, {150.6, 50.4}, {40.2, 50.4}, {150.6, 50.4}}), single);
  QPolygonF joints;
  for (double x = 10.3; x < 150.6; x += 0.37) joints << QPointF(x, 50.4);
  joints << QPointF(150.6, 50.4);
  EXPECT_EQ(byRaster(joints), single);
}

// A point alone shows as a dot of the line's width; scale and origin place the line in device
// pixels of an image that starts somewhere in the widget.
TEST(LineRasterTest, DotsAndPlacement) {
  const QImage dot = byRaster(QPolygonF{{40, 40}});
  EXPECT_EQ(ink(dot, 39, 39), 255 - qRed(kColor));
  EXPECT_EQ(ink(dot, 40, 40), 255 - qRed(kColor));
  EXPECT_EQ(ink(dot, 41, 40), 0);
  EXPECT_EQ(ink(dot, 38, 40), 0);

  // Twice the pixels: a line 2 wide at widget y 20.5 lies at device y 41, image y 39 after the
  // origin, and is 4 device pixels wide: rows 37 to 40 and nothing else.
  const QImage scaled = byRaster(QPolygonF{{10, 20.5}, {60, 20.5}}, 2.0, QPointF(0, 2));
  EXPECT_EQ(ink(scaled, 50, 36), 0);
  EXPECT_EQ(ink(scaled, 50, 37), 255 - qRed(kColor));
  EXPECT_EQ(ink(scaled, 50, 40), 255 - qRed(kColor));
  EXPECT_EQ(ink(scaled, 50, 41), 0);
  EXPECT_EQ(ink(scaled, 17, 39), 0);  // the square cap ends at 20 - 2
  EXPECT_EQ(ink(scaled, 18, 39), 255 - qRed(kColor));
}

// Nothing outside the clip, however far the line reaches; no coordinate makes it write outside the
// image.
TEST(LineRasterTest, StaysInsideTheClip) {
  QImage image(kSize, QImage::Format_RGB32);
  image.fill(Qt::white);
  const QRect clip(50, 40, 60, 50);
  const QPolygonF lines[] = {
      {{-1e9, 60}, {1e9, 70}},
      {{80, -1e12}, {81, 1e12}},
      {{0, 0}, {199, 159}},
      {{std::nan(""), 10}, {100, 60}, {std::numeric_limits<double>::infinity(), 60}},
  };
  for (const QPolygonF& line : lines) strokePolyline(image, line, kColor, 2.0, 1.0, {}, clip);
  bool inked = false;
  for (int y = 0; y < kSize.height(); ++y) {
    for (int x = 0; x < kSize.width(); ++x) {
      if (!clip.contains(x, y)) {
        ASSERT_EQ(ink(image, x, y), 0) << x << "," << y;
      } else if (ink(image, x, y) > 0) {
        inked = true;
      }
    }
  }
  EXPECT_TRUE(inked);
}

}  // namespace
}  // namespace aerolux::live
