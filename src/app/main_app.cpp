#include "main_app.h"

#include <QScreen>

#include "home_page.h"

namespace aerolux {

MainApp::MainApp(QWidget* parent) : QMainWindow(parent), home_(new HomePage(this)) {
  setCentralWidget(home_);
  setMinimumSize(kMinimumSize);
  const QScreen* where = screen();
  resize(where ? initialSize(where->availableSize()) : kDefaultSize);
}

QSize MainApp::initialSize(QSize available) {
  if (!available.isValid()) return kDefaultSize;
  return kDefaultSize.boundedTo(available - kFrameAllowance).expandedTo(kMinimumSize);
}

}  // namespace aerolux
