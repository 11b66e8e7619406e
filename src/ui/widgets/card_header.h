#pragma once

#include <QString>

class QHBoxLayout;
class QVBoxLayout;

namespace aerolux {

// Adds a card's header to the card's column layout: a row with the title in the cards' title type
// at the left, and a divider under it. Gives the row, to which the card adds its own controls: they
// line up at its right end. `rightMargin` is the room between the last control and the card's
// edge: a text button's padding gives it some of its own, an icon button or a switch needs a
// little more. The title is the card's first child, so assistive technology meets it first.
QHBoxLayout* addCardHeader(QVBoxLayout* column, const QString& title, int rightMargin);

}  // namespace aerolux
