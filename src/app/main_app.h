#pragma once

#include <QMainWindow>
#include <QSize>
#include <functional>

class QSettings;

namespace aerolux {

class HomePage;

// The root window: the application's look and locale, and the one page.
class MainApp : public QMainWindow {
  Q_OBJECT

 public:
  explicit MainApp(QWidget* parent = nullptr);

  HomePage& home() { return *home_; }

  // The default shows the whole layout and fits a 1366 x 768 screen. Below the layout's own size
  // the window's body scrolls, so the minimum only has to fit a 1024 x 600 screen with a panel.
  static constexpr QSize kDefaultSize{1340, 720};
  static constexpr QSize kMinimumSize{960, 540};
  // Room the window manager's frame and title bar take around the window, which is not known
  // before the window is shown.
  static constexpr QSize kFrameAllowance{16, 48};

  // The size to open at on a screen whose free area (without panels) is `available`: the default
  // where it fits, smaller where it does not, never below the minimum and never larger than the
  // screen, which wins over the minimum.
  static QSize initialSize(QSize available);
  // The minimum on such a screen: kMinimumSize, or the screen where that is smaller.
  static QSize minimumSizeFor(QSize available);

  // Writes what the next start reads, its size and place and the page's curve, at once and without
  // closing: the session manager asks for it before a logoff, which may still be cancelled.
  void rememberNow();

  // Asked when the window is closed by its user: true hides it and the run goes on (the console
  // stays in the tray); false, or no question, closes it as before.
  void setHideOnClose(std::function<bool()> hideOnClose) { hideOnClose_ = std::move(hideOnClose); }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  // The size and position of the last run, fitted to the screen they land on.
  void placeWindow();
  void rememberPlacementIn(QSettings& settings) const;

  HomePage* home_;
  std::function<bool()> hideOnClose_;
};

}  // namespace aerolux
