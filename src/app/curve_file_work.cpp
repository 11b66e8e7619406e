/*
 * Moves a curve between the page's store and a JSON file. load() and save() first settle on a
 * path, taken from the state's curveFile or from the file question, which answers through a
 * callback, and pass it to loadFrom() or saveTo(). Once the file work has succeeded, both put the
 * path in the state and remember it as own, so that a later save there asks nothing. A
 * CurveFileError ends either of them with a message, before the state is touched.
 */
#include "curve_file_work.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <algorithm>

#include "home_store.h"

namespace aerolux {
namespace {

const QString kCurveFileFilter = QStringLiteral("Curve files (*.json);;All files (*)");

// A file error for the window's message: the file by its name, the folders are in the field's
// tooltip.
QString shortMessage(const CurveFileError& error) {
  const QString name = QFileInfo(error.file()).fileName();
  if (error.file().isEmpty() || !error.message().startsWith(error.file())) return error.message();
  // With the file "/home/u/curve.json", the message "/home/u/curve.json: no access" becomes
  // "curve.json: no access". A message that does not begin with the path was returned whole above,
  // as cutting it by the path's length would lose other text.
  return name + error.message().mid(error.file().size());
}

// Whether two paths name one file: the same path, or one existing file reached two ways (a link,
// another spelling of a folder).
bool sameFile(const QString& a, const QString& b) {
  const QFileInfo one(a);
  const QFileInfo other(b);
  // Compared as text first, so that a file not yet written, or deleted since, still matches its
  // own path.
  if (one.absoluteFilePath() == other.absoluteFilePath()) return true;
  // QFileInfo takes two missing files for the same one: both have no canonical path.
  return one.exists() && other.exists() && one == other;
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
  // Saving starts at a full file path, so that the dialog can offer a name; opening starts at a
  // folder.
  if (mode == FileChooser::Request::Save) {
    request.caption = QStringLiteral("Save Curve File");
    request.start =
        chosen.isEmpty() ? QDir(startFolder()).filePath(QStringLiteral("curve.json")) : chosen;
  } else {
    request.caption = QStringLiteral("Choose Curve File");
    // The chosen file's folder may have gone meanwhile.
    const QString chosenFolder = chosen.isEmpty() ? QString() : QFileInfo(chosen).absolutePath();
    request.start =
        !chosenFolder.isEmpty() && QFileInfo(chosenFolder).isDir() ? chosenFolder : startFolder();
  }
  askThen(request, std::move(then));
}

void CurveFileWork::askThen(const FileChooser::Request& request,
                            std::function<void(const QString&)> then) {
  // The answer may come after this object is gone. The callers' callbacks capture a bare `this`,
  // which is valid only because `self` is tested before they run.
  QPointer<CurveFileWork> self(this);
  ask_(request, [self, then = std::move(then)](const QString& path) {
    if (self && !path.isEmpty()) then(path);
  });
}

void CurveFileWork::choose() {
  ask(FileChooser::Request::Open, [this](const QString& path) {
    // Only the name changes here: the file is not read and does not count as own, so a save()
    // straight after this asks before it replaces an existing file.
    store_->setState([&path](HomeState& s) { s.curveFile = path; });
  });
}

void CurveFileWork::load() {
  const QString chosen = store_->state().curveFile;
  if (!chosen.isEmpty()) {
    loadFrom(chosen);
    return;
  }
  ask(FileChooser::Request::Open, [this](const QString& path) { loadFrom(path); });
}

void CurveFileWork::save() {
  const QString chosen = store_->state().curveFile;
  if (chosen.isEmpty()) {
    // The save dialog itself asks before it names a file that is there.
    ask(FileChooser::Request::Save, [this](const QString& path) { saveTo(path); });
    return;
  }
  // Nothing can be lost without asking here: the file is one this run loaded or wrote, or there is
  // none at that path.
  if (isOwn(chosen) || !QFileInfo::exists(chosen)) {
    saveTo(chosen);
    return;
  }
  FileChooser::Request request;
  request.mode = FileChooser::Request::Replace;
  request.caption = QStringLiteral("Save Curve File");
  request.start = chosen;
  askThen(request, [this](const QString& path) { saveTo(path); });
}

void CurveFileWork::loadFrom(const QString& path) {
  try {
    // Reading comes before every change, so that a file that fails to parse leaves the page, the
    // chosen name and the remembered fields as they were.
    const CurveFile curve = readCurveFile(path);
    apply(*store_, curve);
    store_->setState([&path](HomeState& s) { s.curveFile = path; });
    remember(path);
    loadedFile_ = QFileInfo(path).absoluteFilePath();
    loadedOtherFields_ = curve.otherFields;
    emit loaded();
  } catch (const CurveFileError& error) {
    emit message(shortMessage(error));
  }
}

void CurveFileWork::saveTo(const QString& path) {
  CurveFile curve = curveOf(*store_);
  // Fields kept from one file must not end up in another: after loading a.json, a save to b.json
  // writes the page's curve without them. A save does not change loadedFile_, so a return to
  // a.json still writes them.
  if (!loadedFile_.isEmpty() && sameFile(loadedFile_, path)) {
    curve.otherFields = loadedOtherFields_;
  }
  try {
    writeCurveFile(path, curve);
  } catch (const CurveFileError& error) {
    emit message(shortMessage(error));
    return;
  }
  // Reached only after a successful write; a failed one has returned, so the path is neither
  // chosen nor counted as own.
  store_->setState([&path](HomeState& s) { s.curveFile = path; });
  remember(path);
  emit notice(QStringLiteral("Curve saved to %1").arg(QDir::toNativeSeparators(path)));
}

bool CurveFileWork::isOwn(const QString& path) const {
  return std::any_of(ownFiles_.begin(), ownFiles_.end(),
                     [&path](const QString& own) { return sameFile(own, path); });
}

void CurveFileWork::remember(const QString& path) {
  // Stored absolute, so that a later change of the working directory cannot make a relative path
  // mean another file.
  if (!isOwn(path)) ownFiles_ << QFileInfo(path).absoluteFilePath();
}

void CurveFileWork::apply(HomeStore& store, const CurveFile& curve) {
  store.setState([&curve](HomeState& s) {
    s.curveOptions = {
        CoordinatesOptions<CoordinateType>(CoordinateType::defaultType, curve.points)};
    s.timeCycle = curve.cycleSeconds;
    s.pointsPerGroup = curve.pointsPerGroup;
    // The input texts are set in the same step as the numbers they show; left out, the fields
    // would still show the previous curve's values.
    s.timeCycleInput = QString::number(curve.cycleSeconds);
    s.pointsPerGroupInput = QString::number(curve.pointsPerGroup);
  });
}

CurveFile CurveFileWork::curveOf(const HomeStore& store) {
  const HomeState& s = store.state();
  CurveFile curve;
  // otherFields stays empty here, as the store does not hold them; saveTo() adds them where they
  // belong.
  curve.points = store.curveValues();
  curve.cycleSeconds = s.timeCycle;
  curve.pointsPerGroup = s.pointsPerGroup;
  return curve;
}

}  // namespace aerolux
