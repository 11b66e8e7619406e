#pragma once

#include <QLabel>

namespace aerolux {

// A glyph of the icon font beside a text that already says what it means. Hidden from assistive
// technology: read out, a glyph is only its private-use code point.
class DecorationIcon : public QLabel {
  Q_OBJECT

 public:
  DecorationIcon(const QString& glyph, int pixelSize, const QColor& color,
                 QWidget* parent = nullptr);
  void setGlyph(const QString& glyph) { setText(glyph); }
  void setColor(const QColor& color);
};

}  // namespace aerolux
