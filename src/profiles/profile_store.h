#pragma once

#include <QFileSystemWatcher>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <optional>

#include "profile.h"

namespace aerolux {

// One file of the profile folder: a profile, or a file that could not be used and why.
struct ProfileEntry {
  QString path;
  std::optional<Profile> profile;
  QString problem;

  bool broken() const { return !profile.has_value(); }
  // The profile's name, or the file's name for a broken one.
  QString title() const;

  friend bool operator==(const ProfileEntry&, const ProfileEntry&) = default;
};

// The profiles of one folder, kept in step with the disk: files that another program (aeroluxctl,
// an editor) adds, changes or removes are read again shortly after. A file that cannot be read or
// is refused is listed as broken with the reason, and is never written over or deleted; the others
// work as usual. Every write replaces a file in one piece.
class ProfileStore : public QObject {
  Q_OBJECT

 public:
  explicit ProfileStore(QString folder, QObject* parent = nullptr);

  const QString& folder() const { return folder_; }
  // Sorted by title, in any case.
  const QList<ProfileEntry>& entries() const { return entries_; }
  // The profile of this name, in any case.
  std::optional<Profile> find(const QString& name) const;

  // Reads the folder again now; changed() follows when the list differs.
  void reload();

  // Each throws ProfileFileError and leaves the files as they were.
  // Writes the profile, replacing a profile of the same name (in any case).
  void save(const Profile& profile);
  void rename(const QString& from, const QString& to);
  void remove(const QString& name);

 signals:
  void changed();

 private:
  const ProfileEntry* entryNamed(const QString& name) const;
  QString pathFor(const QString& name) const;
  void watch();

  QString folder_;
  QList<ProfileEntry> entries_;
  QFileSystemWatcher watcher_;
  // Coalesces the bursts of notices that one save by another program gives.
  QTimer reloadSoon_;
};

}  // namespace aerolux
