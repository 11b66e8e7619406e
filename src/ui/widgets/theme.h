#pragma once

// The console's look: Material 3 light baseline colours, Roboto for text, the Material Icons font
// for pictures, and a style that gives Qt's standard widgets the same look as our painted ones.

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>

class QApplication;
class QPainter;
class QRectF;

namespace aerolux::theme {

inline constexpr QRgb kPrimary = 0xFF6750A4;
inline constexpr QRgb kOnPrimary = 0xFFFFFFFF;
inline constexpr QRgb kPrimaryContainer = 0xFFEADDFF;
inline constexpr QRgb kOnPrimaryContainer = 0xFF21005D;
inline constexpr QRgb kSecondary = 0xFF625B71;
inline constexpr QRgb kSecondaryContainer = 0xFFE8DEF8;
inline constexpr QRgb kOnSecondaryContainer = 0xFF1D192B;
inline constexpr QRgb kTertiary = 0xFF7D5260;
inline constexpr QRgb kSurface = 0xFFFFFBFE;
inline constexpr QRgb kSurfaceContainerLow = 0xFFF7F2FA;
inline constexpr QRgb kSurfaceContainer = 0xFFF3EDF7;
inline constexpr QRgb kSurfaceVariant = 0xFFE7E0EC;
inline constexpr QRgb kOnSurface = 0xFF1C1B1F;
inline constexpr QRgb kOnSurfaceVariant = 0xFF49454F;
inline constexpr QRgb kOutline = 0xFF79747E;
inline constexpr QRgb kOutlineVariant = 0xFFCAC4D0;
inline constexpr QRgb kError = 0xFFB3261E;
inline constexpr QRgb kOnError = 0xFFFFFFFF;
inline constexpr QRgb kInverseSurface = 0xFF313033;
inline constexpr QRgb kInverseOnSurface = 0xFFF4EFF4;
inline constexpr QRgb kInversePrimary = 0xFFD0BCFF;

// Opacities of the state layers laid over a control, and of disabled content.
inline constexpr double kHoverOpacity = 0.08;
inline constexpr double kPressOpacity = 0.12;
inline constexpr double kFocusOpacity = 0.12;
inline constexpr double kDisabledContentOpacity = 0.38;
inline constexpr double kDisabledContainerOpacity = 0.12;

inline constexpr int kCardRadius = 12;

QColor color(QRgb rgb);
QColor withAlpha(QRgb rgb, double opacity);
// The curve chart and the accents of the screens are drawn in this colour.
QColor primaryColor();

// Loads Roboto and the icon font (bundled, else the installed files); safe to call often.
void ensureFonts();
// Loads the fonts, and sets the style, palette, application font and style sheet.
void installTheme(QApplication& app);

QString textFamily();
QString iconFamily();
// Text in Roboto (or the default family where Roboto is missing) at a pixel size.
QFont textFont(int pixelSize, QFont::Weight weight = QFont::Normal);
// The Material Icons font at a pixel size; draw a glyph from material_icons.h with it.
QFont iconFont(int pixelSize);

// A glyph of the icon font as an icon, for Qt widgets that take a QIcon.
QIcon glyphIcon(const QString& glyph, int pixelSize, const QColor& color);

// The style sheet installTheme() sets; exposed for widgets tested without the application theme.
QString styleSheet();

// Keyboard focus indicator: a 2 px ring in the primary colour just inside `rect`.
void paintFocusRing(QPainter& painter, const QRectF& rect, double radius);

}  // namespace aerolux::theme
