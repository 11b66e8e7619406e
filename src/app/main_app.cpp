#include "main_app.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QWindow>

#include "home_page.h"
#include "remembered_settings.h"

namespace aerolux {

MainApp::MainApp(QWidget* parent) : QMainWindow(parent), home_(new HomePage(this)) {
  setCentralWidget(home_);
  placeWindow();
}

QSize MainApp::minimumSizeFor(QSize available) {
  if (available.isEmpty()) return kMinimumSize;
  return kMinimumSize.boundedTo(available - kFrameAllowance).expandedTo(QSize(1, 1));
}

QSize MainApp::initialSize(QSize available) {
  if (!available.isValid()) return kDefaultSize;
  return fitPlacement(WindowPlacement{kDefaultSize, std::nullopt},
                      QRect(QPoint(), available - kFrameAllowance), minimumSizeFor(available))
      .size;
}

void MainApp::placeWindow() {
  const WindowPlacement wanted =
      rememberedPlacement(QSettings()).value_or(WindowPlacement{kDefaultSize, std::nullopt});
  QScreen* screen = wanted.position ? QGuiApplication::screenAt(*wanted.position) : nullptr;
  if (!screen) screen = QGuiApplication::primaryScreen();
  QRect available = screen ? screen->availableGeometry() : QRect();
  // A window manager keeps a window at least at its minimum size, also where that is larger
  // than the screen.
  const QSize minimum = minimumSizeFor(available.size());
  setMinimumSize(minimum);
  // The frame and title bar are not known before the window is shown; leave room for them.
  if (available.isValid()) available.setSize(available.size() - kFrameAllowance);
  const WindowPlacement placed = fitPlacement(wanted, available, minimum);
  resize(placed.size);
  if (placed.position) move(*placed.position);
}

void MainApp::rememberPlacementIn(QSettings& settings) const {
  // A maximised window would come back at the screen's size but not maximised: keep its normal
  // size, and let the platform place it.
  if (isMaximized() || isFullScreen()) {
    rememberPlacement(settings, WindowPlacement{normalGeometry().size(), std::nullopt});
  } else {
    // The platform's size: a resize it made (a -qwindowgeometry, the window manager) reaches the
    // widget as an event, which a signal handled in the same loop step may come before.
    const QWindow* platform = windowHandle();
    rememberPlacement(settings,
                      WindowPlacement{platform ? platform->geometry().size() : size(), pos()});
  }
}

void MainApp::rememberNow() {
  QSettings settings;
  rememberPlacementIn(settings);
  home_->rememberNow();
}

void MainApp::closeEvent(QCloseEvent* event) {
  QSettings settings;
  rememberPlacementIn(settings);
  if (event->spontaneous() && hideOnClose_ && hideOnClose_()) {
    event->ignore();
    hide();
    return;
  }
  QMainWindow::closeEvent(event);
}

}  // namespace aerolux
