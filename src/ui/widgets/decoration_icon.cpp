/*
 * Shows a glyph as a plain-text label that lets mouse events through to what lies beneath it.
 */
#include "decoration_icon.h"

#include "theme.h"
#include "ui_accessibility.h"

namespace aerolux {

DecorationIcon::DecorationIcon(const QString& glyph, int pixelSize, const QColor& color,
                               QWidget* parent)
    : QLabel(glyph, parent) {
  a11y::registerDecoration(staticMetaObject);
  setTextFormat(Qt::PlainText);
  setFont(theme::iconFont(pixelSize));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setColor(color);
}

void DecorationIcon::setColor(const QColor& color) {
  // Works on a copy of the current palette, so the other roles stay as they are.
  QPalette p = palette();
  p.setColor(QPalette::WindowText, color);
  setPalette(p);
}

}  // namespace aerolux
