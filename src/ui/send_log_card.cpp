#include "send_log_card.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QVBoxLayout>
#include <cmath>

#include "card.h"
#include "card_header.h"
#include "home_state.h"
#include "text_button.h"
#include "theme.h"

namespace aerolux {

SendLogView::SendLogView(QWidget* parent) : QPlainTextEdit(parent) {
  setObjectName(QStringLiteral("sendLogView"));
  setAccessibleName(QStringLiteral("Send Log"));
  setReadOnly(true);
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setUndoRedoEnabled(false);
  setFont(theme::textFont(14));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // A line wider than the view brings the horizontal scroll bar, which must not take its room
  // from the four lines.
  connect(horizontalScrollBar(), &QScrollBar::rangeChanged, this, [this] { fitBottomMargin(); });
  fitHeight();
}

bool SendLogView::event(QEvent* event) {
  const bool handled = QPlainTextEdit::event(event);
  // The style sheet, which can change the frame, is applied at polish time.
  if (event->type() == QEvent::Polish) fitHeight();
  return handled;
}

void SendLogView::changeEvent(QEvent* event) {
  QPlainTextEdit::changeEvent(event);
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) fitHeight();
}

void SendLogView::fitHeight() {
  // Lines are measured as the plain text layout lays them out, so that exactly four fit and no
  // part of a fifth shows; the bottom margin sits outside the viewport for the same reason. The
  // view always has room for the horizontal scroll bar below the lines: while the bar is hidden
  // the margin takes its place.
  QTextLayout probe(QStringLiteral("X"), font());
  probe.beginLayout();
  QTextLine line = probe.createLine();
  line.setLeadingIncluded(true);
  probe.endLayout();
  const int margin = int(document()->documentMargin());
  const int bar = horizontalScrollBar()->sizeHint().height();
  fitBottomMargin();
  setFixedHeight(margin + int(std::ceil(kVisibleLines * line.height())) + margin + bar +
                 2 * frameWidth());
}

void SendLogView::fitBottomMargin() {
  const int margin = int(document()->documentMargin());
  const bool barShown = horizontalScrollBar()->maximum() > horizontalScrollBar()->minimum();
  setViewportMargins(0, 0, 0,
                     barShown ? margin : margin + horizontalScrollBar()->sizeHint().height());
}

SendLogCard::SendLogCard(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("sendLogCard"));
  setFixedHeight(kHeight);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* card = new Card(Card::Style::Outlined, this);
  outer->addWidget(card);

  auto* layout = new QVBoxLayout(card);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  QHBoxLayout* header = addCardHeader(layout, QStringLiteral("Send Log"), 8);
  clean_ = makeTextButton(QStringLiteral("Clean"), card);
  clean_->setObjectName(QStringLiteral("cleanLog"));
  connect(clean_, &QPushButton::clicked, this, &SendLogCard::cleanPressed);
  header->addWidget(clean_);

  auto* body = new QVBoxLayout;
  body->setContentsMargins(12, 0, 4, 0);
  view_ = new SendLogView(card);
  body->addStretch(1);
  body->addWidget(view_);
  body->addStretch(1);
  layout->addLayout(body, 1);
}

void SendLogCard::rebuild(const QStringList& log) {
  ++rebuilds_;
  view_->setPlainText(log.join(QLatin1Char('\n')));
}

void SendLogCard::render(const HomeState& state) {
  const QStringList& log = state.sendLog;
  const qsizetype count = log.size();
  bool changed = false;

  if (!shownAny_ || state.sendLogEpoch != shownEpoch_ || count < shownCount_) {
    rebuild(log);
    changed = true;
  } else {
    const qsizetype added = count - shownCount_;
    // The old top line is now at index `added`; an OK mark may have been appended to it.
    const bool topChanged = shownCount_ > 0 && log[added] != shownTop_;
    if (topChanged || added > 0) {
      QTextCursor cursor(view_->document());
      cursor.beginEditBlock();
      if (topChanged) {
        const QTextBlock top = view_->document()->firstBlock();
        cursor.setPosition(top.position());
        cursor.setPosition(top.position() + top.length() - 1, QTextCursor::KeepAnchor);
        cursor.insertText(log[added]);
      }
      if (added > 0) {
        QString lines = log.mid(0, added).join(QLatin1Char('\n'));
        if (shownCount_ > 0) lines += QLatin1Char('\n');
        cursor.setPosition(0);
        cursor.insertText(lines);
      }
      cursor.endEditBlock();
      changed = true;
    }
  }

  shownAny_ = true;
  shownEpoch_ = state.sendLogEpoch;
  shownCount_ = count;
  if (count > 0) {
    if (shownTop_ != log.first()) shownTop_ = log.first();
  } else {
    shownTop_.clear();
  }
  // The user may scroll the log between changes; only a change brings the newest line back.
  if (changed) view_->verticalScrollBar()->setValue(state.logScroll);
}

}  // namespace aerolux
