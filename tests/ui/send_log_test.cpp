/*
 * Checks that a SendLogCard, given the whole state at each render, shows the log correctly while
 * rebuilding its text only when it must. The first test takes one card through a chain of log
 * changes, each starting from the state the last one left, and compares it with a card filled from
 * scratch. The second measures the visible room and follows the scroll position. The log is kept
 * newest line first, and sendLogEpoch tells a cleaned log from one that only grew.
 */
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <functional>

#include "home_state.h"
#include "send_log_card.h"
#include "ui_state_fixture.h"

namespace aerolux {
namespace {

// A new card has no earlier lines to build on, so its text is the reference for the updated card.
QString fullText(const HomeState& state) {
  SendLogCard fresh;
  fresh.render(state);
  return fresh.view()->toPlainText();
}

struct Step {
  const char* what;
  std::function<void(HomeState&)> change;
  bool rebuilds;
};

// The number is padded to two digits, so 1 gives 09:07:01.004017.
void sendStarted(HomeState& s, int i) {
  s.sendLog.prepend(
      QStringLiteral("2024-03-05 09:07:%1.004017: Sending...").arg(i, 2, 10, QChar('0')));
}
// The mark joins the newest line without a line break, so the number of lines stays the same. An
// empty log is left alone.
void sendSucceeded(HomeState& s, const QString& command) {
  if (!s.sendLog.isEmpty()) s.sendLog.first() += QStringLiteral("OK.Command<%1>").arg(command);
}
void clean(HomeState& s) {
  s.sendLog.clear();
  ++s.sendLogEpoch;
}

TEST(SendLogCardTest, UpdatesLineByLineAndMatchesAFullRebuild) {
  const Step steps[] = {
      {"first send", [](HomeState& s) { sendStarted(s, 1); }, false},
      {"its OK mark", [](HomeState& s) { sendSucceeded(s, "GEAR=2,"); }, false},
      {"nothing changed", [](HomeState&) {}, false},
      {"two sends between refreshes",
       [](HomeState& s) {
         sendStarted(s, 2);
         sendStarted(s, 3);
       },
       false},
      {"overlapping sends gather their marks on the newest line",
       [](HomeState& s) {
         sendSucceeded(s, "WIND_IDX=1,");
         sendSucceeded(s, "WIND_IDX=2,");
       },
       false},
      {"mark on the old top, then a new line",
       [](HomeState& s) {
         sendSucceeded(s, "GSET1=60,");
         sendStarted(s, 4);
       },
       false},
      {"clean", clean, true},
      {"send after clean", [](HomeState& s) { sendStarted(s, 5); }, false},
      {"clean and refill between refreshes",
       [](HomeState& s) {
         clean(s);
         sendStarted(s, 6);
         sendStarted(s, 7);
         sendSucceeded(s, "GEAR=0,");
       },
       true},
      {"clean and refill with the very same line",
       [](HomeState& s) {
         // Copied before the clean empties the list. The refill has the same size and the same
         // first line as before, so the epoch is the surest sign that the log was replaced.
         const QString top = s.sendLog.first();
         const qsizetype size = s.sendLog.size();
         clean(s);
         for (qsizetype i = 0; i < size; ++i) s.sendLog.append(top);
       },
       true},
      {"a page reset", [](HomeState& s) { s.clear(); }, true},
      {"many sends",
       [](HomeState& s) {
         for (int i = 0; i < 50; ++i) sendStarted(s, i);
       },
       false},
  };

  test::useTheme();
  HomeState state;
  SendLogCard card;
  card.render(state);
  int rebuilds = card.rebuildCount();
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change(state);
    card.render(state);
    const QString shown = card.view()->toPlainText();
    EXPECT_EQ(shown, state.sendLog.join(QLatin1Char('\n')));
    EXPECT_EQ(shown, fullText(state));
    // An empty QTextDocument still has one block, hence the lower bound of 1.
    EXPECT_EQ(card.view()->document()->blockCount(), std::max<qsizetype>(1, state.sendLog.size()));
    EXPECT_EQ(card.rebuildCount() - rebuilds, step.rebuilds ? 1 : 0);
    rebuilds = card.rebuildCount();
  }
}

TEST(SendLogCardTest, ShowsFourLinesAndReturnsToTheTopOnlyWhenTheLogChanges) {
  test::useTheme();
  HomeState state = test::activeState(0, 40);
  SendLogCard card;
  card.resize(600, SendLogCard::kHeight);
  card.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
  SendLogView* view = card.view();
  // Four whole lines, also when a line far wider than the view (a curve upload's) brings the
  // horizontal scroll bar.
  quint64 epoch = state.sendLogEpoch;
  for (const bool wide : {false, true, false}) {
    SCOPED_TRACE(wide ? "with a wide line" : "short lines");
    HomeState shown = state;
    if (wide) shown.sendLog[1] = QStringLiteral("Sending...OK.Command<WIND=") + QString(400, u'5');
    // The epoch goes up on each pass because a line inside the log is replaced, not added on top.
    shown.sendLogEpoch = ++epoch;
    card.render(shown);
    // Runs the event loop so that the scroll bar and the layout settle before they are measured.
    QTest::qWait(20);
    EXPECT_EQ(view->horizontalScrollBar()->isVisible(), wide);
    const double line = view->document()
                            ->documentLayout()
                            ->blockBoundingRect(view->document()->firstBlock())
                            .height();
    // The first line starts below the document's margin, so that margin is taken off the
    // viewport's height. The room must hold four lines with less than 2 pixels to spare, so no
    // part of a fifth line shows beyond that.
    const double room = view->viewport()->height() - view->document()->documentMargin();
    EXPECT_GE(room, 4 * line);
    EXPECT_LT(room, 4 * line + 2);
    EXPECT_LE(view->geometry().bottom(), card.rect().bottom());
  }
  state.sendLogEpoch = ++epoch;
  card.render(state);
  EXPECT_TRUE(view->isReadOnly());
  EXPECT_TRUE(view->textInteractionFlags() & Qt::TextSelectableByMouse);
  EXPECT_EQ(view->verticalScrollBar()->value(), 0);

  // The user scrolls down: a refresh without a log change leaves the view where it is.
  view->verticalScrollBar()->setValue(10);
  // Changes a value outside the log, so the render has a new state but the same lines and epoch.
  state.gearPwm = 77;
  card.render(state);
  EXPECT_EQ(view->verticalScrollBar()->value(), 10);

  sendStarted(state, 1);
  card.render(state);
  EXPECT_EQ(view->verticalScrollBar()->value(), 0);
  EXPECT_EQ(view->document()->firstBlock().text(), state.sendLog.first());
}

}  // namespace
}  // namespace aerolux
