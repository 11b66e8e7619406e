#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
  // Widgets tests need a QApplication; device tests only its event loop. Offscreen unless told.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
