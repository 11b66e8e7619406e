#include "profile_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "profile_file.h"
#include "profile_name.h"

namespace aerolux {
namespace {

// Far more than anyone keeps; a folder of thousands of files is not read whole at every change.
constexpr int kMaxFiles = 500;

}  // namespace

QString ProfileEntry::title() const { return profile ? profile->name : QFileInfo(path).fileName(); }

ProfileStore::ProfileStore(QString folder, QObject* parent)
    : QObject(parent), folder_(QDir::cleanPath(std::move(folder))) {
  reloadSoon_.setSingleShot(true);
  reloadSoon_.setInterval(150);
  connect(&reloadSoon_, &QTimer::timeout, this, &ProfileStore::reload);
  connect(&watcher_, &QFileSystemWatcher::directoryChanged, &reloadSoon_,
          qOverload<>(&QTimer::start));
  connect(&watcher_, &QFileSystemWatcher::fileChanged, &reloadSoon_, qOverload<>(&QTimer::start));
  reload();
}

void ProfileStore::watch() {
  if (!watcher_.files().isEmpty()) watcher_.removePaths(watcher_.files());
  if (!watcher_.directories().isEmpty()) watcher_.removePaths(watcher_.directories());
  // While the folder does not exist, the nearest folder above it that does tells when it is made.
  QStringList paths;
  if (QFileInfo::exists(folder_)) {
    paths << folder_;
    for (const ProfileEntry& entry : entries_) paths << entry.path;
  } else {
    QString above = folder_;
    while (!QFileInfo::exists(above) && QFileInfo(above).path() != above) {
      above = QFileInfo(above).path();
    }
    if (QFileInfo::exists(above)) paths << above;
  }
  if (!paths.isEmpty()) watcher_.addPaths(paths);
}

void ProfileStore::reload() {
  QList<ProfileEntry> entries;
  // Unreadable files too: they are listed as broken with why, not left out without a word.
  const QFileInfoList files = QDir(folder_).entryInfoList(
      {QStringLiteral("*.json")}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
  for (const QFileInfo& file : files.mid(0, kMaxFiles)) {
    // Save files of QSaveFile that a crash left behind are not profiles.
    if (file.fileName().startsWith(u'.')) continue;
    ProfileEntry entry;
    entry.path = file.filePath();
    try {
      entry.profile = readProfileFile(entry.path);
    } catch (const ProfileFileError& error) {
      entry.problem = error.message();
    }
    entries.append(std::move(entry));
  }
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    return a.title().compare(b.title(), Qt::CaseInsensitive) < 0;
  });
  // Two files that hold one profile (made by hand): the first by file name is the profile, the
  // other is shown as broken so that the user sees why it is not used.
  for (qsizetype i = 0; i < entries.size(); ++i) {
    if (entries[i].broken()) continue;
    for (qsizetype j = 0; j < i; ++j) {
      if (entries[j].broken() ||
          !sameProfileName(entries[j].profile->name, entries[i].profile->name)) {
        continue;
      }
      ProfileEntry& later = entries[i].path < entries[j].path ? entries[j] : entries[i];
      const ProfileEntry& kept = &later == &entries[i] ? entries[j] : entries[i];
      later.problem = QStringLiteral("%1: the profile \"%2\" is already kept in %3")
                          .arg(later.path, later.profile->name, QFileInfo(kept.path).fileName());
      later.profile.reset();
      break;
    }
  }
  const bool differs = entries != entries_;
  entries_ = std::move(entries);
  watch();
  if (differs) emit changed();
}

const ProfileEntry* ProfileStore::entryNamed(const QString& name) const {
  for (const ProfileEntry& entry : entries_) {
    if (!entry.broken() && sameProfileName(entry.profile->name, name)) return &entry;
  }
  return nullptr;
}

std::optional<Profile> ProfileStore::find(const QString& name) const {
  const ProfileEntry* entry = entryNamed(name);
  return entry ? entry->profile : std::nullopt;
}

QString ProfileStore::pathFor(const QString& name) const {
  // A profile kept in a file named by hand stays in that file.
  if (const ProfileEntry* entry = entryNamed(name)) return entry->path;
  return QDir(folder_).filePath(profileFileName(name));
}

void ProfileStore::save(const Profile& profile) {
  checkProfile(profile);
  const QString path = pathFor(profile.name);
  // Read again now, not from the list: another program may have changed it since.
  if (QFileInfo::exists(path)) {
    std::optional<Profile> there;
    try {
      there = readProfileFile(path);
    } catch (const ProfileFileError& error) {
      throw ProfileFileError(
          path, {},
          QStringLiteral("cannot be used, so it is not replaced (%1)").arg(error.message()));
    }
    if (!sameProfileName(there->name, profile.name)) {
      throw ProfileFileError(
          path, {},
          QStringLiteral("holds the profile \"%1\", which is not replaced").arg(there->name));
    }
  }
  if (!QDir().mkpath(folder_)) {
    throw ProfileFileError(folder_, {}, QStringLiteral("the folder cannot be made"));
  }
  writeProfileFile(path, profile);
  reload();
}

void ProfileStore::rename(const QString& from, const QString& to) {
  const ProfileEntry* entry = entryNamed(from);
  if (!entry) throw ProfileFileError({}, {}, QStringLiteral("no profile \"%1\"").arg(from));
  const QString oldPath = entry->path;
  if (!sameProfileName(from, to) && entryNamed(to)) {
    throw ProfileFileError({}, {},
                           QStringLiteral("a profile \"%1\" exists already").arg(profileName(to)));
  }
  // Read again now, not from the list: another program may have changed it since, and what it
  // wrote is what gets the new name.
  Profile renamed;
  try {
    renamed = readProfileFile(oldPath);
  } catch (const ProfileFileError& error) {
    throw ProfileFileError(
        oldPath, {},
        QStringLiteral("cannot be used, so it is not renamed (%1)").arg(error.message()));
  }
  if (!sameProfileName(renamed.name, from)) {
    throw ProfileFileError(
        oldPath, {},
        QStringLiteral("holds the profile \"%1\" now, which is not renamed").arg(renamed.name));
  }
  renamed.name = profileName(to);
  checkProfile(renamed);
  const QString newPath =
      sameProfileName(from, to) ? oldPath : QDir(folder_).filePath(profileFileName(renamed.name));
  if (newPath != oldPath && QFileInfo::exists(newPath)) {
    throw ProfileFileError(newPath, {}, QStringLiteral("exists already and is not replaced"));
  }
  writeProfileFile(newPath, renamed);
  if (newPath != oldPath && !QFile::remove(oldPath)) {
    QFile::remove(newPath);
    throw ProfileFileError(oldPath, {}, QStringLiteral("cannot be removed"));
  }
  reload();
}

void ProfileStore::remove(const QString& name) {
  const ProfileEntry* entry = entryNamed(name);
  if (!entry) throw ProfileFileError({}, {}, QStringLiteral("no profile \"%1\"").arg(name));
  QFile file(entry->path);
  if (!file.remove()) {
    throw ProfileFileError(entry->path, {},
                           QStringLiteral("cannot be removed (%1)").arg(file.errorString()));
  }
  reload();
}

}  // namespace aerolux
