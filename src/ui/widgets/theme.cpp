/*
 * Supplies the fonts, colours, icons and style sheet that the widgets draw with. The font files
 * are loaded once, on the first call that needs a family name, and textFont() and iconFont() build
 * on the names kept from then. glyphIcon() wraps a glyph of the icon font in an engine that draws
 * through iconFont(). installTheme() applies everything to the application: fonts, style, palette,
 * application font, style sheet, and last the keyboard conventions.
 */
#include "theme.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QRectF>
#include <algorithm>

#include "keyboard_conventions.h"
#include "material_style.h"

namespace aerolux::theme {

namespace {

// Two places for one font file, tried in this order: the Qt resource, then the path on the system.
struct FontFile {
  const char* resource;
  const char* installed;
};

// Bundled at build time when the build machine had them; otherwise taken from the system.
constexpr FontFile kTextFonts[] = {
    {":/aerolux/fonts/Roboto-Regular.ttf",
     "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf"},
    {":/aerolux/fonts/Roboto-Medium.ttf",
     "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Medium.ttf"},
    {":/aerolux/fonts/Roboto-Bold.ttf",
     "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Bold.ttf"},
};
constexpr FontFile kIconFont{
    ":/aerolux/fonts/MaterialIcons-Regular.ttf",
    "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf"};

// Registers the first of the two files that exists and loads, and returns its family name. A file
// that is there but cannot be read as a font gives a negative id, and the next path is tried. An
// empty result means neither worked; the caller chooses the fallback.
QString loadFont(const FontFile& file) {
  for (const char* path : {file.resource, file.installed}) {
    if (!QFile::exists(QString::fromLatin1(path))) continue;
    const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(path));
    if (id < 0) continue;
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (!families.isEmpty()) return families.first();
  }
  return {};
}

struct Families {
  QString text;
  QString icon;
};

// The static is filled on the first call and kept for the life of the process, so a font installed
// later is not picked up. Fonts can be registered only once the application object exists, so the
// first call must come after that.
const Families& families() {
  static const Families loaded = [] {
    Families f;
    for (const FontFile& file : kTextFonts) {
      // No early exit once a family is known: the Medium and Bold files must be registered too, so
      // that textFont() finds those weights.
      const QString family = loadFont(file);
      if (f.text.isEmpty()) f.text = family;
    }
    f.icon = loadFont(kIconFont);
    if (f.text.isEmpty()) f.text = QFont().family();
    // Still a usable name when no file loaded: Qt looks it up among the system's fonts.
    if (f.icon.isEmpty()) f.icon = QStringLiteral("Material Icons");
    return f;
  }();
  return loaded;
}

}  // namespace

// fromRgba() keeps the alpha byte, which QColor's constructor from a QRgb ignores.
QColor color(QRgb rgb) { return QColor::fromRgba(rgb); }

// Multiplies the colour's own alpha rather than replacing it: an opaque colour at 0.38 gets alpha
// 0.38, one already at 0.5 gets 0.19.
QColor withAlpha(QRgb rgb, double opacity) {
  QColor c = QColor::fromRgba(rgb);
  c.setAlphaF(float(c.alphaF() * opacity));
  return c;
}

QColor primaryColor() { return color(kPrimary); }

void ensureFonts() { (void)families(); }

QString textFamily() { return families().text; }
QString iconFamily() { return families().icon; }

QFont textFont(int pixelSize, QFont::Weight weight) {
  QFont font(textFamily());
  font.setPixelSize(pixelSize);
  font.setWeight(weight);
  return font;
}

QFont iconFont(int pixelSize) {
  QFont font(iconFamily());
  font.setPixelSize(pixelSize);
  // A glyph the icon font lacks is not borrowed from another font, which could show an unrelated
  // character.
  font.setStyleStrategy(QFont::NoFontMerging);
  font.setHintingPreference(QFont::PreferNoHinting);
  return font;
}

namespace {

// Draws the glyph afresh at every size and screen density it is asked for, so that it is as sharp
// as the text beside it; pixmaps drawn for fixed densities are scaled, and blurred, on others.
class GlyphIconEngine : public QIconEngine {
 public:
  // pixelSize is only the size reported by availableSizes(); what is drawn follows the rectangle
  // passed to paint().
  GlyphIconEngine(const QString& glyph, int pixelSize, const QColor& color)
      : glyph_(glyph), pixelSize_(pixelSize), color_(color) {}

  // The painter belongs to the caller, so its state is saved and restored. Only the Disabled mode
  // changes the look, by fading the colour; the other modes and the on/off state draw the same
  // glyph.
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
    painter->save();
    painter->setRenderHint(QPainter::TextAntialiasing);
    QColor pen = color_;
    if (mode == QIcon::Disabled) pen.setAlphaF(float(pen.alphaF() * kDisabledContentOpacity));
    painter->setPen(pen);
    // The shorter side sets the glyph's size: a 24 x 18 rectangle gives an 18 px glyph, centred.
    // The lower bound of 1 is there because a font's pixel size must be above zero.
    painter->setFont(iconFont(std::max(1, std::min(rect.width(), rect.height()))));
    painter->drawText(rect, Qt::AlignCenter, glyph_);
    painter->restore();
  }

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    QPixmap pixmap(size);
    // A new pixmap's content is undefined, so it is cleared before the glyph is drawn.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paint(&painter, QRect(QPoint(0, 0), size), mode, state);
    return pixmap;
  }

  QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
    return {QSize(pixelSize_, pixelSize_)};
  }

  // QIcon clones the engine when a shared icon has to be detached; the copy carries its own glyph,
  // size and colour.
  QIconEngine* clone() const override { return new GlyphIconEngine(*this); }

 private:
  QString glyph_;
  int pixelSize_;
  QColor color_;
};

}  // namespace

QIcon glyphIcon(const QString& glyph, int pixelSize, const QColor& color) {
  // The icon takes ownership of the engine.
  return QIcon(new GlyphIconEngine(glyph, pixelSize, color));
}

// The literals repeat theme.h, so a colour changed there must be changed here too. The alpha
// values follow its opacities on a scale of 255: 0.08 gives 20, 0.12 gives 31 and 0.38 gives 97.
QString styleSheet() {
  // Colours are spelled out here once; the painted widgets take theirs from theme.h.
  return QStringLiteral(R"(
QToolTip {
  color: #F4EFF4; background-color: #313033; border: none; border-radius: 4px;
  padding: 4px 8px; font-size: 12px;
}
/* The padding holds the keyboard focus ring, which stands out around the label (MaterialStyle). */
QCheckBox { spacing: 8px; color: #1C1B1F; padding: 2px 4px 2px 0; }
QCheckBox:disabled { color: rgba(28, 27, 31, 97); }

QPushButton {
  min-height: 40px; max-height: 40px; border-radius: 20px; padding: 0 16px; border: none;
  background: transparent; color: #6750A4;
}
QPushButton[variant="text"] { padding: 0 12px; }
QPushButton[variant="text"]:hover { background: rgba(103, 80, 164, 20); }
QPushButton[variant="text"][keyboardFocus="true"]:focus {
  background: rgba(103, 80, 164, 31); border: 2px solid #6750A4; padding: 0 10px;
}
QPushButton[variant="text"]:pressed { background: rgba(103, 80, 164, 31); }
QPushButton[variant="text"]:disabled { color: rgba(28, 27, 31, 97); background: transparent; }
QPushButton[variant="filled"] { background: #6750A4; color: #FFFFFF; padding: 0 24px; }
QPushButton[variant="filled"]:hover { background: #7965AF; }
QPushButton[variant="filled"][keyboardFocus="true"]:focus { background: #7965AF; border: 2px solid #1C1B1F; padding: 0 22px; }
QPushButton[variant="filled"]:pressed { background: #7965AF; }
QPushButton[variant="filled"]:disabled { background: rgba(28, 27, 31, 31); color: rgba(28, 27, 31, 97); }
/* A compact button has Material's smaller padding; the focused border takes its width from it, so
   that focus does not change the button's size. */
QPushButton[variant="filled"][compact="true"] { padding: 0 16px; }
QPushButton[variant="filled"][compact="true"][keyboardFocus="true"]:focus { padding: 0 14px; }

QToolButton[variant="icon"] {
  border: 2px solid transparent; border-radius: 18px; background: transparent; color: #49454F;
}
QToolButton[variant="icon"]:hover { background: rgba(73, 69, 79, 20); }
QToolButton[variant="icon"][keyboardFocus="true"]:focus { background: rgba(103, 80, 164, 31); border-color: #6750A4; }
QToolButton[variant="icon"]:pressed { background: rgba(73, 69, 79, 31); }
QToolButton[variant="icon"]:disabled { color: rgba(28, 27, 31, 97); }

QLineEdit {
  min-height: 40px; border: 1px solid #79747E; border-radius: 4px; padding: 0 8px;
  background: transparent; color: #1C1B1F; selection-background-color: #EADDFF;
  selection-color: #21005D;
}
QLineEdit:hover { border-color: #1C1B1F; }
/* The thicker border takes its room from the padding and the minimum height: a field keeps its
   size, and the rows below it their place, whatever state it shows. */
QLineEdit:focus { border: 2px solid #6750A4; padding: 0 7px; min-height: 38px; }
QLineEdit:disabled { border-color: rgba(28, 27, 31, 31); color: rgba(28, 27, 31, 97); }
/* A text that is not accepted (the property error, set by the field's owner): colours only. */
QLineEdit[error="true"], QLineEdit[error="true"]:hover, QLineEdit[error="true"]:focus {
  border-color: #B3261E; color: #B3261E;
}

QPlainTextEdit, QTextEdit {
  border: 2px solid transparent; border-radius: 4px; background: transparent; color: #1C1B1F;
  selection-background-color: #EADDFF; selection-color: #21005D;
}
QPlainTextEdit:focus, QTextEdit:focus { border-color: #6750A4; }

QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }
QScrollBar:horizontal { background: transparent; height: 10px; margin: 2px; }
QScrollBar::handle { background: rgba(73, 69, 79, 90); border-radius: 3px; }
QScrollBar::handle:hover { background: rgba(73, 69, 79, 150); }
QScrollBar::handle:vertical { min-height: 24px; }
QScrollBar::handle:horizontal { min-width: 24px; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; }
QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }
QAbstractScrollArea::corner { background: transparent; border: none; }

QSlider::groove:horizontal { height: 4px; border-radius: 2px; background: #E7E0EC; }
QSlider::sub-page:horizontal { height: 4px; border-radius: 2px; background: #6750A4; }
QSlider::handle:horizontal {
  width: 20px; height: 20px; margin: -8px 0; border-radius: 10px; background: #6750A4;
}
)");
}

void installTheme(QApplication& app) {
  ensureFonts();
  // The application takes ownership of the style.
  app.setStyle(new MaterialStyle);
  app.setPalette(materialPalette());
  app.setFont(textFont(14));
  app.setStyleSheet(styleSheet());
  installKeyboardConventions(app);
}

void paintFocusRing(QPainter& painter, const QRectF& rect, double radius) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(color(kPrimary), 2));
  painter.setBrush(Qt::NoBrush);
  // The pen is centred on the outline, so insetting by half its width keeps the ring inside: for a
  // rectangle from 0 to 40 the outline runs at 1 and 39, and the strokes cover 0 to 2 and 38 to
  // 40.
  painter.drawRoundedRect(rect.adjusted(1, 1, -1, -1), radius, radius);
  painter.restore();
}

}  // namespace aerolux::theme
