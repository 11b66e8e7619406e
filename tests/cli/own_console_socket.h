#pragma once

#include <QFileInfo>
#include <QTemporaryDir>

namespace aerolux::test {

// Points every aeroluxctl this test starts at a console socket of the test's own, where no console
// listens unless the test starts one: a console the user (or another test) runs must not take the
// test's commands, nor its fan's answers stand in for the simulated fan's.
inline void useOwnConsoleSocket(const QTemporaryDir& dir) {
#if defined(_WIN32)
  // A pipe's name, unique as the folder's.
  const QString name = QStringLiteral("aerolux-test-") + QFileInfo(dir.path()).fileName();
#else
  const QString name = dir.filePath(QStringLiteral("console"));
#endif
  qputenv("AEROLUX_CONSOLE_SOCKET", name.toLocal8Bit());
}

}  // namespace aerolux::test
