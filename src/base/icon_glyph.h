#pragma once

// A glyph of the Material Icons font as text. The state names some glyphs (gear cards, page tabs)
// and the widgets the rest; both make their texts here.

#include <QChar>
#include <QString>

namespace aerolux::icons {

inline QString glyph(char16_t codepoint) { return QString(QChar(codepoint)); }

}  // namespace aerolux::icons
