#pragma once

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QStyle>
#include <QTest>
#include <functional>

#include "app_fixture.h"
#include "theme.h"

namespace aerolux::test {

// The console as the program shows it (its theme installed, the window active), driven by key
// presses sent to whichever widget has the keyboard focus, as a keyboard-only user would.
class KeyboardAppTest : public AppTest {
 protected:
  void SetUp() override {
    savedStyle_ = QApplication::style()->name();
    savedPalette_ = QApplication::palette();
    savedFont_ = QApplication::font();
    savedStyleSheet_ = qApp->styleSheet();
    theme::installTheme(*qApp);
    AppTest::SetUp();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    spinFor(std::chrono::milliseconds(50));
  }

  void TearDown() override {
    AppTest::TearDown();
    qApp->setStyleSheet(savedStyleSheet_);
    QApplication::setStyle(savedStyle_);
    QApplication::setPalette(savedPalette_);
    QApplication::setFont(savedFont_);
  }

  static QWidget* focused() { return QApplication::focusWidget(); }

  // The name a screen reader announces for the widget.
  static QString accessibleName(QWidget* w) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
    return iface ? iface->text(QAccessible::Name) : QString();
  }

  static std::string describe(QWidget* w) {
    if (!w) return "(nothing)";
    return std::string(w->metaObject()->className()) + " \"" + accessibleName(w).toStdString() +
           "\"";
  }

  // One key press and release at the focused widget, then the loop runs what it started.
  static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = focused();
    ASSERT_NE(target, nullptr) << "no widget has the keyboard focus";
    QTest::keyClick(target, key, modifiers);
    spinFor(std::chrono::milliseconds(5));
  }

  // Presses Tab (or Shift+Tab) until the focused widget satisfies `wanted`.
  static ::testing::AssertionResult tabTo(const std::function<bool(QWidget*)>& wanted,
                                          bool backwards = false, int limit = 60) {
    std::string trail;
    for (int i = 0; i <= limit; ++i) {
      if (focused() && wanted(focused())) return ::testing::AssertionSuccess();
      trail += (trail.empty() ? "" : " > ") + describe(focused());
      if (i == limit) break;
      press(backwards ? Qt::Key_Backtab : Qt::Key_Tab);
    }
    return ::testing::AssertionFailure() << "not reached; focus went " << trail;
  }

  static std::function<bool(QWidget*)> named(const QString& name) {
    return [name](QWidget* w) { return accessibleName(w) == name; };
  }

  // How many pixels differ by more than a faint tint between two pictures of one widget.
  static int changedPixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return a.width() * a.height();
    int changed = 0;
    for (int y = 0; y < a.height(); ++y) {
      for (int x = 0; x < a.width(); ++x) {
        const QRgb p = a.pixel(x, y);
        const QRgb q = b.pixel(x, y);
        const int distance = std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                             std::abs(qBlue(p) - qBlue(q));
        if (distance > kClearChange) ++changed;
      }
    }
    return changed;
  }
  // A state layer of 12 % changes a pixel by about 40 (summed over the channels); a ring in a
  // strong colour by several hundred.
  static constexpr int kClearChange = 120;
  static constexpr int kVisibleRing = 20;

  // The widget looks different with the keyboard focus than without: it shows the focus. Tab
  // takes the focus away and Shift+Tab brings it back.
  static ::testing::AssertionResult showsFocus(QWidget* w) {
    if (focused() != w) return ::testing::AssertionFailure() << describe(w) << " has no focus";
    const QImage with = w->grab().toImage();
    press(Qt::Key_Tab);
    const QImage without = w->grab().toImage();
    press(Qt::Key_Backtab);
    if (focused() != w) {
      return ::testing::AssertionFailure() << "Shift+Tab did not return to " << describe(w)
                                           << " but went to " << describe(focused());
    }
    if (const int n = changedPixels(with, without); n < kVisibleRing) {
      return ::testing::AssertionFailure()
             << describe(w) << " shows its focus faintly or not at all (" << n
             << " pixels clearly changed)";
    }
    if (with == without) {
      return ::testing::AssertionFailure()
             << describe(w) << " looks the same with and without focus";
    }
    if (w->grab().toImage() != with) {
      return ::testing::AssertionFailure() << describe(w) << " looks different on its second focus";
    }
    return ::testing::AssertionSuccess();
  }

 private:
  QString savedStyle_;
  QPalette savedPalette_;
  QFont savedFont_;
  QString savedStyleSheet_;
};

}  // namespace aerolux::test
