#pragma once

#include <QPushButton>

namespace aerolux {

// Material text and filled buttons are QPushButtons styled by the theme's style sheet through
// their "variant" property.
QPushButton* makeTextButton(const QString& text, QWidget* parent);
QPushButton* makeFilledButton(const QString& text, QWidget* parent);

}  // namespace aerolux
