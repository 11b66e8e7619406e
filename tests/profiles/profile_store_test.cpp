/*
 * Checks the folder of profile files behind ProfileStore, with a real temporary directory for each
 * test. Files are written either through the store or directly, as another program would, and then
 * the store's entries and the bytes on disk are compared. The thread through the tests is that a
 * file the store cannot use is listed with a reason and left untouched. The later tests cover
 * changes made from outside, which reach the store through the event loop or when a rename reads
 * the file again.
 */
#include "profile_store.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "profile_file.h"
#include "run_task.h"

namespace aerolux {
namespace {

// Sets no curve, so gear has to be 1 to 4 for the profile to read back; gear 0 would need one.
Profile gearProfile(const QString& name, int gear) {
  Profile profile;
  profile.name = name;
  profile.gear = gear;
  return profile;
}

// Replaces the whole content. The assertion needs a function returning void and leaves only this
// helper, not the test. The data is flushed when the QFile goes out of scope, so it is on disk
// once the call returns.
void writeText(const QString& path, const QByteArray& text) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(text);
}

// A file that cannot be opened gives an empty array, the same as an empty file, so compare with
// text that is not empty.
QByteArray readText(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// home must be declared before folder, whose initializer uses it. The folder itself is not
// created, so a test that writes files directly has to make it first; the directory goes away with
// the fixture.
class ProfileStoreTest : public ::testing::Test {
 protected:
  QTemporaryDir home;
  QString folder = home.filePath(QStringLiteral("aerolux/profiles"));
};

TEST_F(ProfileStoreTest, SavesIntoAFolderItMakesAndFindsInAnyCase) {
  ProfileStore store(folder);
  EXPECT_TRUE(store.entries().isEmpty());
  store.save(gearProfile("Night", 1));
  store.save(gearProfile("day", 3));
  ASSERT_EQ(store.entries().size(), 2);
  // The list is sorted without regard to case: by plain character codes "Night" would come before
  // "day".
  EXPECT_EQ(store.entries()[0].title(), "day");
  EXPECT_EQ(store.entries()[1].title(), "Night");
  EXPECT_EQ(store.find("NIGHT")->gear, 1);
  EXPECT_TRUE(QFile::exists(folder + "/night.json"));

  // The same profile under another case replaces it, in the same file.
  store.save(gearProfile("NIGHT", 2));
  ASSERT_EQ(store.entries().size(), 2);
  EXPECT_EQ(store.find("night")->name, "NIGHT");
  EXPECT_EQ(store.find("night")->gear, 2);
}

TEST_F(ProfileStoreTest, ABrokenFileIsListedWithItsReasonAndNeverReplacedOrDeleted) {
  QDir().mkpath(folder);
  // Gear 9 is outside 0 to 4, so this is valid JSON but no valid profile. The second file below is
  // not JSON at all; both have to be listed.
  const QByteArray broken = R"({"version": 1, "name": "Night", "gear": 9})";
  writeText(folder + "/night.json", broken);
  writeText(folder + "/garbage.json", "not json");
  writeText(folder + "/fine.json", R"({"version": 1, "name": "Fine", "gear": 1})");
  ProfileStore store(folder);
  ASSERT_EQ(store.entries().size(), 3);
  EXPECT_FALSE(store.find("Fine") == std::nullopt);
  int brokenCount = 0;
  for (const ProfileEntry& entry : store.entries()) {
    if (!entry.broken()) continue;
    ++brokenCount;
    EXPECT_TRUE(entry.problem.startsWith(entry.path)) << entry.problem.toStdString();
  }
  EXPECT_EQ(brokenCount, 2);

  try {
    // "night" belongs in night.json, which the broken file occupies. Saving has to throw instead
    // of overwriting what the user might still repair.
    store.save(gearProfile("night", 2));
    ADD_FAILURE() << "a broken file was replaced";
  } catch (const ProfileFileError& error) {
    EXPECT_TRUE(error.message().contains("cannot be used, so it is not replaced"))
        << error.message().toStdString();
  }
  EXPECT_THROW(store.remove("Night"), ProfileFileError);
  EXPECT_EQ(readText(folder + "/night.json"), broken);
  EXPECT_TRUE(QFile::exists(folder + "/garbage.json"));
}

// A file the user may not read is listed as broken, not left out, and is still never replaced or
// deleted.
TEST_F(ProfileStoreTest, AnUnreadableFileIsListedAsBrokenAndLeftAlone) {
#ifdef _WIN32
  GTEST_SKIP() << "file modes do not stop reading on Windows";
#else
  // Reading as root ignores the mode bits, so the file would not count as broken.
  if (geteuid() == 0) GTEST_SKIP() << "root reads a file of mode 000";
  QDir().mkpath(folder);
  const QByteArray text = R"({"version": 1, "name": "Night", "gear": 2})";
  const QString path = folder + "/night.json";
  writeText(path, text);
  writeText(folder + "/fine.json", R"({"version": 1, "name": "Fine", "gear": 1})");
  ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::Permissions()));
  ProfileStore store(folder);
  ASSERT_EQ(store.entries().size(), 2);
  // Looked up by path, so the test does not depend on where a broken file is sorted in the list.
  const ProfileEntry* unreadable = nullptr;
  for (const ProfileEntry& entry : store.entries()) {
    if (entry.path == path) unreadable = &entry;
  }
  ASSERT_NE(unreadable, nullptr) << "the unreadable file is not listed";
  EXPECT_TRUE(unreadable->broken());
  EXPECT_TRUE(unreadable->problem.contains("cannot be read")) << unreadable->problem.toStdString();
  EXPECT_TRUE(store.find("Fine"));
  EXPECT_THROW(store.save(gearProfile("Night", 3)), ProfileFileError);
  EXPECT_THROW(store.remove("Night"), ProfileFileError);
  // Made readable again so that the comparison can see the content; otherwise readText would
  // return nothing.
  ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
  EXPECT_EQ(readText(path), text);
#endif
}

TEST_F(ProfileStoreTest, TwoFilesOfOneProfileUseTheFirstAndShowTheOther) {
  QDir().mkpath(folder);
  writeText(folder + "/a.json", R"({"version": 1, "name": "Night", "gear": 1})");
  writeText(folder + "/b.json", R"({"version": 1, "name": "NIGHT", "gear": 2})");
  ProfileStore store(folder);
  EXPECT_EQ(store.find("night")->gear, 1);
  ASSERT_EQ(store.entries().size(), 2);
  // Picks whichever of the two entries is broken, without assuming their order.
  const ProfileEntry& shown = store.entries()[0].broken() ? store.entries()[0] : store.entries()[1];
  EXPECT_TRUE(shown.path.endsWith("b.json"));
  EXPECT_TRUE(shown.problem.contains("already kept in a.json")) << shown.problem.toStdString();
  // Saving writes where the profile is kept, a file named by hand included.
  store.save(gearProfile("Night", 3));
  // The profile stays in a.json although its name alone would lead to night.json. A new file there
  // would leave two copies of one profile.
  EXPECT_TRUE(readText(folder + "/a.json").contains("\"gear\": 3"));
  EXPECT_FALSE(QFile::exists(folder + "/night.json"));
}

TEST_F(ProfileStoreTest, RenameAndRemove) {
  ProfileStore store(folder);
  store.save(gearProfile("Night", 1));
  store.save(gearProfile("Day", 2));
  // Refused in turn: a name already used by "Day" in another case, a profile that does not exist,
  // and an empty name.
  EXPECT_THROW(store.rename("Night", "day"), ProfileFileError);
  EXPECT_THROW(store.rename("Nope", "x"), ProfileFileError);
  EXPECT_THROW(store.rename("Night", ""), ProfileFileError);
  store.rename("Night", "Late");
  EXPECT_FALSE(store.find("Night"));
  EXPECT_EQ(store.find("Late")->gear, 1);
  EXPECT_FALSE(QFile::exists(folder + "/night.json"));
  // Old and new name both lead to late.json, so deleting the old file after writing the new one
  // would lose the profile.
  store.rename("Late", "LATE");  // only the case: the same file
  EXPECT_EQ(store.find("late")->name, "LATE");
  store.remove("late");
  EXPECT_FALSE(QFile::exists(folder + "/late.json"));
  ASSERT_EQ(store.entries().size(), 1);
}

TEST_F(ProfileStoreTest, FilesChangedByAnotherProgramArePickedUp) {
  ProfileStore store(folder);
  // Counts from before the first write, so that the changes awaited below are all included.
  QSignalSpy changed(&store, &ProfileStore::changed);
  // The folder does not exist yet: another program makes it and writes a profile.
  ProfileStore other(folder);
  other.save(gearProfile("Night", 1));
  ASSERT_TRUE(test::spinUntil([&] { return store.find("Night").has_value(); }));

  other.save(gearProfile("Night", 4));
  ASSERT_TRUE(test::spinUntil([&] { return store.find("Night")->gear == 4; }));

  writeText(folder + "/night.json", "{");  // an editor saving half a file
  ASSERT_TRUE(test::spinUntil([&] { return !store.find("Night"); }));
  EXPECT_TRUE(store.entries()[0].broken());

  QFile::remove(folder + "/night.json");
  ASSERT_TRUE(test::spinUntil([&] { return store.entries().isEmpty(); }));
  // Appearing, changing gear, breaking and vanishing are four changes. The count may be higher,
  // since one write can be noticed more than once.
  EXPECT_GE(changed.count(), 4);
}

// A rename reads the file again: what another program wrote a moment ago is kept under the new
// name, and a file that now holds another profile or cannot be used is left as it is.
TEST_F(ProfileStoreTest, RenameTakesTheFileAsItIsNowOnDisk) {
  ProfileStore store(folder);
  store.save(gearProfile("Night", 1));
  const QString path = folder + "/night.json";
  ASSERT_TRUE(QFile::exists(path));
  // renamed tells whether the rename has to succeed with the text found on disk.
  struct Case {
    const char* what;
    QByteArray text;
    bool renamed;
  };
  const std::vector<Case> cases{
      {"changed gear", R"({"version": 1, "name": "Night", "gear": 4})", true},
      {"another profile now", R"({"version": 1, "name": "Day", "gear": 2})", false},
      {"broken now", R"({"version": 1, "name": "Night", "gear": 9})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Makes the store notice that the case before removed the file, before the profile is saved
    // anew.
    store.reload();
    store.save(gearProfile("Night", 1));
    ASSERT_TRUE(store.find("Night"));
    // Written behind the store's back, before it noticed.
    writeText(path, c.text);
    // The test runs no event loop after the write, so the store has had no notice of it. Gear 4
    // under the new name shows that the rename took the file's content and not the remembered gear
    // 1.
    if (c.renamed) {
      store.rename("Night", "Late");
      EXPECT_EQ(store.find("Late")->gear, 4);
      EXPECT_FALSE(QFile::exists(path));
      // Moves the profile back, so that no late.json is left for the cases that expect none.
      store.rename("Late", "Night");
    } else {
      EXPECT_THROW(store.rename("Night", "Late"), ProfileFileError);
      EXPECT_EQ(readText(path), c.text);
      EXPECT_FALSE(QFile::exists(folder + "/late.json"));
      // A broken night.json would make the save at the start of the next case throw.
      QFile::remove(path);
    }
  }
}

}  // namespace
}  // namespace aerolux
