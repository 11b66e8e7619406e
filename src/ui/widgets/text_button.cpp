/*
 * Builds push buttons that differ only in the "variant" property, which the style sheet's
 * selectors match.
 */
#include "text_button.h"

#include "theme.h"

namespace aerolux {

namespace {
QPushButton* makeButton(const QString& text, const char* variant, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setProperty("variant", QString::fromLatin1(variant));
  button->setCursor(Qt::PointingHandCursor);
  // In a dialog push buttons are auto-default unless told otherwise, and Enter could then press
  // one.
  button->setAutoDefault(false);
  button->setFont(theme::textFont(14, QFont::Medium));
  return button;
}
}  // namespace

QPushButton* makeTextButton(const QString& text, QWidget* parent) {
  return makeButton(text, "text", parent);
}

QPushButton* makeFilledButton(const QString& text, QWidget* parent) {
  return makeButton(text, "filled", parent);
}

}  // namespace aerolux
