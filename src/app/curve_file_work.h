#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include "curve_file.h"
#include "file_question.h"

namespace aerolux {

class HomeStore;

// The Curve page's file row. choose() asks for a curve file and shows its name; load() puts the
// chosen file's curve on the page (asking for a file first when none is chosen); save() writes the
// page's curve to the chosen file (asking where when none is chosen) and says where in `message`.
// A chosen file that this run neither loaded nor wrote is written over only once the user agreed.
// Saving to the file the curve was loaded from keeps the fields of that file that this version
// does not know. A file that cannot be read or written changes nothing and says why in `message`.
// No widgets.
class CurveFileWork : public QObject {
  Q_OBJECT

 public:
  CurveFileWork(HomeStore* store, FileQuestion ask, QObject* parent = nullptr);

  void choose();
  void load();
  void save();

  // Puts a curve with its cycle and steps per point on the page, fields included.
  static void apply(HomeStore& store, const CurveFile& curve);
  // The page's curve as a file holds it.
  static CurveFile curveOf(const HomeStore& store);

 signals:
  // What failed.
  void message(const QString& text);
  // What was done: where a curve was saved.
  void notice(const QString& text);
  // A file's curve went onto the page.
  void loaded();

 private:
  // Asks for a curve file and calls `then` with its path once one is chosen (not on a cancel, nor
  // once this is gone).
  void ask(FileChooser::Request::Mode mode, std::function<void(const QString&)> then);
  // Asks `request` and calls `then` with a non-empty answer while this still exists.
  void askThen(const FileChooser::Request& request, std::function<void(const QString&)> then);
  void loadFrom(const QString& path);
  void saveTo(const QString& path);
  // Whether this run loaded or wrote the file at `path`.
  bool isOwn(const QString& path) const;
  void remember(const QString& path);

  HomeStore* store_;
  FileQuestion ask_;
  // The files this run loaded or wrote, absolute: saving over them needs no question.
  QStringList ownFiles_;
  // The file the page's curve was last loaded from, and its fields that this version does not
  // know, to be written back with the curve.
  QString loadedFile_;
  QJsonObject loadedOtherFields_;
};

}  // namespace aerolux
