#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "curve_page.h"

namespace aerolux::test {
namespace {

// The page wired to a state the way HomePage wires it: edits go to the state, and every change
// is drawn again.
class CurvePageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    page.resize(820, 430);
    QObject::connect(&page, &CurvePage::timeCycleEdited, [this](const QString& t) {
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
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
  }

  void retype(QLineEdit* field, const QString& text) {
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
  }

  HomeState state;
  CurvePage page;
};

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
  retype(page.timeCycleField(), "3601");
  EXPECT_EQ(state.timeCycle, 360);
  EXPECT_EQ(page.timeCycleField()->text(), "3601");  // the field keeps what was typed

  retype(page.pointsPerGroupField(), "21");
  EXPECT_EQ(state.pointsPerGroup, 2);
  retype(page.pointsPerGroupField(), "100");
  EXPECT_EQ(state.pointsPerGroup, 10);
  retype(page.pointsPerGroupField(), "0");
  EXPECT_EQ(state.pointsPerGroup, 10);  // also the emptied field in between changed nothing

  retype(page.timeCycleField(), "1200");
  EXPECT_EQ(page.chart()->config().xAxis[9], "18:00");
}

TEST_F(CurvePageTest, OnlyDigitsUpToTheMaximumLength) {
  retype(page.timeCycleField(), "1a2-3.45");
  EXPECT_EQ(page.timeCycleField()->text(), "1234");
  EXPECT_EQ(state.timeCycle, 1234);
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
  }
  EXPECT_TRUE(page.timeCycleField()->isEnabled());
  EXPECT_TRUE(page.pointsPerGroupField()->isEnabled());
}

TEST_F(CurvePageTest, ChartAndControlsDoNotOverlap) {
  QTest::qWait(20);
  const QRect chart = page.chart()->parentWidget()->geometry();
  EXPECT_EQ(chart.width(), 530);
  for (QLineEdit* field : page.findChildren<QLineEdit*>()) {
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
  for (int i = 0; i < 30; ++i) QTest::keyClick(page.chart(), Qt::Key_Down);
  EXPECT_EQ(state.curveOptions.first().values()[3], 20.0);
}

}  // namespace
}  // namespace aerolux::test
