#include "curve_file_work.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>

#include "home_store.h"

namespace aerolux {
namespace {

const QString kCurveFileFilter = QStringLiteral("Curve files (*.json);;All files (*)");

// A file error for the window's message: the file by its name, the folders are in the field's
// tooltip.
QString shortMessage(const CurveFileError& error) {
  const QString name = QFileInfo(error.file()).fileName();
  if (error.file().isEmpty() || !error.message().startsWith(error.file())) return error.message();
  return name + error.message().mid(error.file().size());
}

}  // namespace

CurveFileWork::CurveFileWork(HomeStore* store, FileQuestion ask, QObject* parent)
    : QObject(parent), store_(store), ask_(std::move(ask)) {}

void CurveFileWork::ask(FileChooser::Request::Mode mode, std::function<void(const QString&)> then) {
  const QString chosen = store_->state().curveFile;
  FileChooser::Request request;
  request.mode = mode;
  request.filter = kCurveFileFilter;
  request.defaultSuffix = QStringLiteral("json");
  if (mode == FileChooser::Request::Save) {
    request.caption = QStringLiteral("Save Curve File");
    request.start = chosen.isEmpty()
                        ? QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                              .filePath(QStringLiteral("curve.json"))
                        : chosen;
  } else {
    request.caption = QStringLiteral("Choose Curve File");
    request.start = chosen.isEmpty()
                        ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                        : QFileInfo(chosen).absolutePath();
  }
  QPointer<CurveFileWork> self(this);
  ask_(request, [self, then = std::move(then)](const QString& path) {
    if (self && !path.isEmpty()) then(path);
  });
}

void CurveFileWork::choose() {
  ask(FileChooser::Request::Open, [this](const QString& path) {
    store_->setState([&path](HomeState& s) { s.curveFile = path; });
  });
}

void CurveFileWork::load() { withFile(FileChooser::Request::Open, &CurveFileWork::loadFrom); }

void CurveFileWork::save() { withFile(FileChooser::Request::Save, &CurveFileWork::saveTo); }

void CurveFileWork::withFile(FileChooser::Request::Mode mode,
                             void (CurveFileWork::*use)(const QString& path)) {
  const QString chosen = store_->state().curveFile;
  if (!chosen.isEmpty()) {
    (this->*use)(chosen);
    return;
  }
  ask(mode, [this, use](const QString& path) { (this->*use)(path); });
}

void CurveFileWork::loadFrom(const QString& path) {
  try {
    const CurveFile curve = readCurveFile(path);
    apply(*store_, curve);
    store_->setState([&path](HomeState& s) { s.curveFile = path; });
    emit loaded();
  } catch (const CurveFileError& error) {
    emit message(shortMessage(error));
  }
}

void CurveFileWork::saveTo(const QString& path) {
  try {
    writeCurveFile(path, curveOf(*store_));
    store_->setState([&path](HomeState& s) { s.curveFile = path; });
  } catch (const CurveFileError& error) {
    emit message(shortMessage(error));
  }
}

void CurveFileWork::apply(HomeStore& store, const CurveFile& curve) {
  store.setState([&curve](HomeState& s) {
    s.curveOptions = {
        CoordinatesOptions<CoordinateType>(CoordinateType::defaultType, curve.points)};
    s.timeCycle = curve.cycleSeconds;
    s.pointsPerGroup = curve.pointsPerGroup;
    s.timeCycleInput = QString::number(curve.cycleSeconds);
    s.pointsPerGroupInput = QString::number(curve.pointsPerGroup);
  });
}

CurveFile CurveFileWork::curveOf(const HomeStore& store) {
  const HomeState& s = store.state();
  CurveFile curve;
  curve.points = store.curveValues();
  curve.cycleSeconds = s.timeCycle;
  curve.pointsPerGroup = s.pointsPerGroup;
  return curve;
}

}  // namespace aerolux
