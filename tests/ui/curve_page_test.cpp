#include "curve_page.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QToolButton>
#include <optional>

#include "theme.h"

namespace aerolux::test {
namespace {

// The page wired to a state the way HomePage wires it: edits go to the state, and every change
// is drawn again.
class CurvePageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fixed size, so that the layout checks below have a known width to work with.
    page.resize(820, 430);
    QObject::connect(&page, &CurvePage::timeCycleEdited, [this](const QString& t) {
      // The text is stored whatever it is, the number only when it is in range. That is why field
      // and value can differ: 3601 stays in the field while 360 stays in use.
      state.timeCycleInput = t;
      bool ok = false;
      const int v = t.toInt(&ok);
      if (!t.isEmpty() && ok && v >= 1 && v <= 3600) state.timeCycle = v;
      page.render(state);
    });
    QObject::connect(&page, &CurvePage::pointsPerGroupEdited, [this](const QString& t) {
      state.pointsPerGroupInput = t;
      bool ok = false;
      const int v = t.toInt(&ok);
      if (!t.isEmpty() && ok && v >= 1 && v <= 20) state.pointsPerGroup = v;
      page.render(state);
    });
    QObject::connect(&page, &CurvePage::curveChanged, [this](const CurveOptionsList& list) {
      state.curveOptions = list;
      page.render(state);
    });
    page.render(state);
    page.show();
    // Focus, layout and the reveal need a window that is really on screen, so no test starts
    // before that.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
  }

  // Clears the field with one key and then types character by character, so the page reports the
  // empty text and every prefix on the way. An empty text just leaves the field cleared.
  void retype(QLineEdit* field, const QString& text) {
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
  }

  // Declared before the page so that it is destroyed after it: the page's handlers write to it.
  HomeState state;
  CurvePage page;
};

// Ten labels, each a whole number of seconds after the last: the cycle divided by 10, rounded
// down. 3600 gives steps of 360 s, so the last is 9 * 360 = 3240 s, 54:00. 95 gives steps of 9 s
// and ends at 81 s, 01:21. A cycle of 9 gives steps of 0, so all ten are 00:00.
TEST(CurveTimeLabels, FollowTheCycle) {
  EXPECT_EQ(curveTimeLabels(3600), (QStringList{"00:00", "06:00", "12:00", "18:00", "24:00",
                                                "30:00", "36:00", "42:00", "48:00", "54:00"}));
  EXPECT_EQ(curveTimeLabels(95).last(), "01:21");
  EXPECT_EQ(curveTimeLabels(1200)[9], "18:00");
  EXPECT_EQ(curveTimeLabels(9), QStringList(10, "00:00"));
}

TEST_F(CurvePageTest, FieldsStartFromTheState) {
  EXPECT_EQ(page.timeCycleField()->text(), "3600");
  EXPECT_EQ(page.pointsPerGroupField()->text(), "1");
}

TEST_F(CurvePageTest, EveryKeystrokeIsJudgedOnTheWholeText) {
  // 3, 36 and 360 are accepted in turn; 3601 is over the limit, so 360 remains.
  retype(page.timeCycleField(), "3601");
  EXPECT_EQ(state.timeCycle, 360);
  EXPECT_EQ(page.timeCycleField()->text(), "3601");  // the field keeps what was typed

  retype(page.pointsPerGroupField(), "21");
  EXPECT_EQ(state.pointsPerGroup, 2);
  // 1 and 10 are accepted, 100 is not, which leaves 10.
  retype(page.pointsPerGroupField(), "100");
  EXPECT_EQ(state.pointsPerGroup, 10);
  retype(page.pointsPerGroupField(), "0");
  EXPECT_EQ(state.pointsPerGroup, 10);  // also the emptied field in between changed nothing

  retype(page.timeCycleField(), "1200");
  EXPECT_EQ(page.chart()->config().xAxis[9], "18:00");
}

TEST_F(CurvePageTest, OnlyDigitsUpToTheMaximumLength) {
  // Other characters are dropped one by one and typing goes on: 1, 2, 3 and 4 get in, and the 5 is
  // a fifth digit where four fit.
  retype(page.timeCycleField(), "1a2-3.45");
  EXPECT_EQ(page.timeCycleField()->text(), "1234");
  EXPECT_EQ(state.timeCycle, 1234);
  // Three digits fit although the largest accepted value is 20, so the length limit does not
  // replace the range check.
  retype(page.pointsPerGroupField(), "12345");
  EXPECT_EQ(page.pointsPerGroupField()->text(), "123");
}

TEST_F(CurvePageTest, ButtonsAreDisabledWhileBusyFieldsAreNot) {
  state.busy = true;
  page.render(state);
  for (auto* button : page.findChildren<QPushButton*>()) {
    if (button->text() == "Set Curve" || button->text() == "Reset to Default") {
      EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();
    }
    if (button->text() == "Reset to Default") {
      EXPECT_EQ(button->toolTip(), "Restore the Default Natural Curve of the Fan.");
    }
  }
  EXPECT_TRUE(page.timeCycleField()->isEnabled());
  EXPECT_TRUE(page.pointsPerGroupField()->isEnabled());
}

TEST_F(CurvePageTest, ChartAndControlsDoNotOverlap) {
  QTest::qWait(20);
  const QRect chart = page.chart()->parentWidget()->geometry();
  EXPECT_EQ(chart.width(), 530);
  for (QLineEdit* field : page.findChildren<QLineEdit*>()) {
    // Mapped to the page, so that a field nested in other widgets can be compared with the chart's
    // rectangle.
    const QRect r(field->mapTo(&page, QPoint(0, 0)), field->size());
    EXPECT_FALSE(r.intersects(chart)) << field->accessibleName().toStdString();
  }
}

TEST_F(CurvePageTest, ArrowKeysStepTheFocusedPointIntoTheState) {
  page.chart()->setFocus();
  page.chart()->setFocusedPoint(3);
  ASSERT_TRUE(page.chart()->hasPlot()) << page.chart()->width() << "x" << page.chart()->height();
  ASSERT_EQ(page.chart()->pointCount(), 10);
  QTest::keyClick(page.chart(), Qt::Key_Up);
  QTest::keyClick(page.chart(), Qt::Key_Up);
  EXPECT_EQ(state.curveOptions.first().values()[3], 50.0);
  // The state is rendered back after each change, so the focused point has to survive those
  // redraws; otherwise the later keys would not reach point 3.
  for (int i = 0; i < 30; ++i) QTest::keyClick(page.chart(), Qt::Key_Down);
  EXPECT_EQ(state.curveOptions.first().values()[3], 20.0);
}

// The value in use stays the last accepted one; the field says so while its text is not accepted.
TEST_F(CurvePageTest, ATextThatIsNotAcceptedIsMarkedWithTheValueInUse) {
  auto hintOf = [&](QLineEdit* field) {
    for (QLabel* label : page.findChildren<QLabel*>()) {
      if (label->text().startsWith(field == page.timeCycleField() ? "1 ~ 3600sec"
                                                                  : "1 ~ 20point")) {
        return label->text();
      }
    }
    return QString();
  };
  QLineEdit* cycle = page.timeCycleField();
  EXPECT_EQ(hintOf(cycle), "1 ~ 3600sec");
  EXPECT_EQ(cycle->accessibleDescription(), "1 ~ 3600sec");
  const QRect cycleAt = cycle->geometry();
  EXPECT_EQ(page.pointsPerGroupField()->geometry().left(), cycleAt.left());

  retype(cycle, "4000");
  EXPECT_EQ(state.timeCycle, 400);
  EXPECT_TRUE(hintOf(cycle).contains("in use: 400")) << hintOf(cycle).toStdString();
  // A longer hint moves neither field.
  QCoreApplication::processEvents();
  EXPECT_EQ(cycle->geometry(), cycleAt);
  EXPECT_EQ(page.pointsPerGroupField()->geometry().left(), cycleAt.left());
  EXPECT_EQ(cycle->accessibleDescription(), "Not accepted, 1 ~ 3600sec; in use: 400");

  retype(cycle, "");
  EXPECT_TRUE(hintOf(cycle).contains("in use: 400"));
  retype(page.pointsPerGroupField(), "0");
  EXPECT_TRUE(hintOf(page.pointsPerGroupField()).contains("in use: 1"));

  retype(cycle, "40");
  EXPECT_EQ(hintOf(cycle), "1 ~ 3600sec");
  EXPECT_EQ(cycle->accessibleDescription(), "1 ~ 3600sec");
}

// The page as the program shows it: the application's theme is installed before the page is
// made, and the page has the size it gets at the window's first size.
class ThemedCurvePageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    style_ = QApplication::style()->name();
    palette_ = QApplication::palette();
    font_ = QApplication::font();
    theme::installTheme(*qApp);
    page_.emplace();
    page_->resize(819, 430);
    QObject::connect(&*page_, &CurvePage::timeCycleEdited, [this](const QString& t) {
      state.timeCycleInput = t;
      page_->render(state);
    });
    page_->render(state);
    page_->show();
    page_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&*page_));
    QTest::qWait(20);
  }

  void TearDown() override {
    page_.reset();
    qApp->setStyleSheet(QString());
    QApplication::setStyle(style_);
    QApplication::setPalette(palette_);
    QApplication::setFont(font_);
  }

  CurvePage& page() { return *page_; }
  // Where a widget is in the page and how large, in words for a failure.
  std::string at(QWidget* w) {
    const QRect r(w->mapTo(&*page_, QPoint(0, 0)), w->size());
    return QStringLiteral("%1,%2 %3x%4")
        .arg(r.x())
        .arg(r.y())
        .arg(r.width())
        .arg(r.height())
        .toStdString();
  }

  HomeState state;

 private:
  std::optional<CurvePage> page_;
  QString style_;
  QPalette palette_;
  QFont font_;
};

// The error state changes the field's colours, never its size, so the row below stays where it
// is, focused or not.
TEST_F(ThemedCurvePageTest, TheErrorStateChangesOnlyColours) {
  QLineEdit* cycle = page().timeCycleField();
  QLineEdit* points = page().pointsPerGroupField();
  // The border's colour, halfway down the left edge.
  auto borderOf = [](QLineEdit* field) {
    const QImage image = field->grab().toImage();
    return image.pixelColor(0, image.height() / 2);
  };
  auto type = [&](const QString& text, bool focused) {
    cycle->setFocus();
    cycle->selectAll();
    QTest::keyClick(cycle, Qt::Key_Backspace);
    QTest::keyClicks(cycle, text);
    if (!focused) points->setFocus();
    QTest::qWait(20);
  };
  const QColor error = theme::color(theme::kError);
  const std::string cycleAt = at(cycle);
  const std::string pointsAt = at(points);
  for (const bool focused : {true, false}) {
    SCOPED_TRACE(focused ? "focused" : "not focused");
    type(QStringLiteral("3600"), focused);
    EXPECT_EQ(at(cycle), cycleAt);
    const QColor normalBorder = borderOf(cycle);
    EXPECT_NE(normalBorder, error);

    type(QStringLiteral("4000"), focused);
    EXPECT_EQ(at(cycle), cycleAt);
    EXPECT_EQ(at(points), pointsAt);
    EXPECT_EQ(borderOf(cycle), error);
    EXPECT_EQ(cycle->palette().color(QPalette::Text), error);

    type(QStringLiteral("400"), focused);
    EXPECT_EQ(at(cycle), cycleAt);
    EXPECT_EQ(at(points), pointsAt);
    EXPECT_EQ(borderOf(cycle), normalBorder);
    EXPECT_NE(cycle->palette().color(QPalette::Text), error);
  }
}

// "Set Curve" and "Reset to Default" stand apart with equal gaps before, between and after them,
// with the font metrics of the platform the test runs on, and keep their sizes when the keyboard
// focus comes to them.
TEST_F(ThemedCurvePageTest, TheTwoButtonsKeepAVisibleGap) {
  QList<QPushButton*> buttons;
  for (QPushButton* b : page().findChildren<QPushButton*>()) {
    if (b->text() == "Set Curve" || b->text() == "Reset to Default") buttons << b;
  }
  ASSERT_EQ(buttons.size(), 2);
  QPushButton* left = buttons[0]->x() < buttons[1]->x() ? buttons[0] : buttons[1];
  QPushButton* right = left == buttons[0] ? buttons[1] : buttons[0];
  EXPECT_EQ(left->text(), "Set Curve");
  const std::string leftAt = at(left);
  const std::string rightAt = at(right);
  const int between = right->x() - (left->x() + left->width());
  EXPECT_GE(between, 8) << leftAt << " / " << rightAt;
  // The row runs from the dividers' left end to their right end.
  QWidget* divider = nullptr;
  for (QFrame* f : page().findChildren<QFrame*>()) {
    if (f->frameShape() == QFrame::HLine) divider = f;
  }
  ASSERT_NE(divider, nullptr);
  const int before = left->x() - divider->x();
  const int after = divider->x() + divider->width() - (right->x() + right->width());
  EXPECT_NEAR(before, between, 1);
  EXPECT_NEAR(after, between, 1);
  for (QPushButton* b : {left, right}) {
    b->setFocus(Qt::TabFocusReason);
    QTest::qWait(20);
    EXPECT_EQ(at(left), leftAt);
    EXPECT_EQ(at(right), rightAt);
  }
}

TEST_F(CurvePageTest, TheFileRowIsNamedAndItsFieldIs130By35) {
  qApp->setStyleSheet(theme::styleSheet());  // the application's style makes fields 40 high
  QTest::qWait(20);
  auto* field = page.findChild<QLineEdit*>("curveFile");
  ASSERT_NE(field, nullptr);
  // The page's own size must win over the 40 high fields of the style sheet.
  EXPECT_EQ(field->size(), QSize(130, 35));
  EXPECT_EQ(field->accessibleName(), "Curve File");
  QStringList names;
  for (auto* button : page.findChildren<QToolButton*>()) names << button->accessibleName();
  EXPECT_EQ(names, (QStringList{"Choose Curve File", "Load Curve File", "Save Curve File"}));
  // The style sheet belongs to the application, which later tests share, so it is taken off again.
  qApp->setStyleSheet(QString());
}

// The chart lives as long as the page is on screen: coming back replays its 1200 ms reveal.
TEST_F(CurvePageTest, ComingBackToThePageReplaysTheReveal) {
  // Longer than the 1200 ms reveal, so that the first run is over and a running animation below
  // can only be the replay.
  QTest::qWait(1400);
  ASSERT_TRUE(page.chart()->slidableAnimationController()->isCompleted());
  retype(page.timeCycleField(), "1200");
  page.hide();
  page.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
  QTest::qWait(100);
  EXPECT_TRUE(page.chart()->slidableAnimationController()->isAnimating());
  EXPECT_EQ(page.chart()->config().xAxis[9], "18:00");  // drawn from the state as it is now
  EXPECT_EQ(page.chart()->config().coordinatesOptionsList, state.curveOptions);
  QTest::qWait(1400);
  EXPECT_TRUE(page.chart()->slidableAnimationController()->isCompleted());
  // It still reports drags into the state.
  page.chart()->stepPoint(0, 2);
  // The step came through curveChanged, so the page is still connected after being hidden and
  // shown.
  EXPECT_EQ(state.curveOptions.first().values()[0], 50.0);
}

}  // namespace
}  // namespace aerolux::test
