#pragma once

#include <QObject>
#include <QString>

#include "curve_file.h"
#include "file_question.h"

namespace aerolux {

class HomeStore;

// The Curve page's file row. choose() asks for a curve file and shows its name; load() puts the
// chosen file's curve on the page (asking for a file first when none is chosen); save() writes the
// page's curve to the chosen file (asking where when none is chosen). A file that cannot be read
// or written changes nothing and says why in `message`. No widgets.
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
  void message(const QString& text);
  // A file's curve went onto the page.
  void loaded();

 private:
  // Asks for a curve file and calls `then` with its path once one is chosen (not on a cancel, nor
  // once this is gone).
  void ask(FileChooser::Request::Mode mode, std::function<void(const QString&)> then);
  // Hands `use` the chosen file, or the one asked for when none is chosen.
  void withFile(FileChooser::Request::Mode mode, void (CurveFileWork::*use)(const QString& path));
  void loadFrom(const QString& path);
  void saveTo(const QString& path);

  HomeStore* store_;
  FileQuestion ask_;
};

}  // namespace aerolux
