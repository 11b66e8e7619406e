/*
 * Builds a title row and a divider in a card's column; the stretch after the title pushes controls
 * added later to the right.
 */
#include "card_header.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "card.h"
#include "theme.h"

namespace aerolux {

QHBoxLayout* addCardHeader(QVBoxLayout* column, const QString& title, int rightMargin) {
  // The column must already be installed on the card, which becomes the label's parent.
  QWidget* card = column->parentWidget();
  auto* header = new QHBoxLayout;
  header->setContentsMargins(16, 6, rightMargin, 6);
  auto* label = new QLabel(title, card);
  label->setTextFormat(Qt::PlainText);
  label->setFont(theme::textFont(16, QFont::Medium));
  header->addWidget(label);
  header->addStretch(1);
  column->addLayout(header);
  column->addWidget(new Divider(Qt::Horizontal, card));
  return header;
}

}  // namespace aerolux
