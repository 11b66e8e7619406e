/*
 * Picks the documents folder only if the platform names one and it exists as a directory,
 * otherwise home.
 */
#include "file_question.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace aerolux {

QString startFolder() {
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (!documents.isEmpty() && QFileInfo(documents).isDir()) return documents;
  return QDir::homePath();
}

}  // namespace aerolux
