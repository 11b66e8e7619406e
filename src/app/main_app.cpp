#include "main_app.h"

#include "home_page.h"

namespace aerolux {

MainApp::MainApp(QWidget* parent) : QMainWindow(parent), home_(new HomePage(this)) {
  setCentralWidget(home_);
  setMinimumSize(kMinimumSize);
  resize(kDefaultSize);
}

}  // namespace aerolux
