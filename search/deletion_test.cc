// Deleting what a tree search found, on the in-memory twin: whatever is put at a
// listed name, at whichever step of the deletion, is never removed in its place,
// on file systems that rename as ext4 does, refuse the rename flags, copy on a
// rename or have no room left for one; and nothing is left under a private name.

#include "search/deletion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "search/deletion_run.h"
#include "search/tree_search.h"
#include "tests/support/memory_file_system.h"

namespace morva {
namespace {

using testing::MemoryFileSystem;
using Operation = MemoryFileSystem::Operation;
using Names = std::vector<std::string>;

struct Found {
  OriginRef directory;
  std::string name;
  FileIdentity identity;
};

// Every file below the directory named text, breadth-first.
std::vector<Found> search(FileSystem& fileSystem, const char* text) {
  class Collect : public FoundObjects {
   public:
    void file(const FoundFile& found) override {
      files.push_back({found.origin, std::string(found.name), found.identity});
    }
    void directory(const OriginRef& found, std::string_view) override { pending.push_back(found); }
    std::vector<Found> files;
    std::vector<OriginRef> pending;
  } collect;
  TreeSearch tree(fileSystem);
  OriginRef root;
  EXPECT_TRUE(tree.openRoot(text, root).ok());
  collect.pending.push_back(root);
  for (std::size_t next = 0; next < collect.pending.size(); ++next) {
    EXPECT_TRUE(tree.search(collect.pending[next], "*", true, collect).ok());
  }
  return collect.files;
}

// A deletion that keeps what its last failure left behind.
struct Deleter {
  explicit Deleter(FileSystem& fileSystem, std::size_t openDirectories = 0)
      : deletion(fileSystem, openDirectories) {}
  Status remove(const Found& found) {
    return deletion.remove(found.directory, found.name, found.identity, kept);
  }
  const std::string& keptAs() const { return kept; }

  Deletion deletion;
  std::string kept;
};

// The private names left in the directory at path.
Names privateNames(const MemoryFileSystem& memory, const std::string& path) {
  Names found;
  for (const std::string& name : memory.names(path)) {
    if (name.starts_with(kPrivatePrefix)) found.push_back(name);
  }
  return found;
}

// The file systems a deletion meets, by how they rename.
enum class Renames { asExt4, refusingFlags, byCopying, withoutRoom };
const std::vector<Renames> kEveryKind = {Renames::asExt4, Renames::refusingFlags,
                                         Renames::byCopying, Renames::withoutRoom};

const char* nameOf(Renames kind) {
  switch (kind) {
    case Renames::asExt4:
      return "as ext4";
    case Renames::refusingFlags:
      return "refusing flags";
    case Renames::byCopying:
      return "by copying";
    case Renames::withoutRoom:
      return "without room";
  }
  return "";
}

void behave(MemoryFileSystem& memory, Renames kind) {
  memory.refuseRenameFlags(kind == Renames::refusingFlags);
  memory.renameCopies(kind == Renames::byCopying);
  if (kind == Renames::withoutRoom) memory.fillDisk();
}

TEST(DeletionTest, RemovesTheListedObjectsAndLeavesNothingAside) {
  for (const Renames kind : kEveryKind) {
    MemoryFileSystem memory;
    behave(memory, kind);
    memory.file("d/a.log");
    memory.file("d/b.log");
    memory.file("d/e/c.log");
    {
      Deleter deletion(memory);
      for (const Found& found : search(memory, "d")) {
        EXPECT_TRUE(deletion.remove(found).ok()) << nameOf(kind) << " " << found.name;
        EXPECT_EQ(deletion.keptAs(), "");
      }
    }
    EXPECT_EQ(memory.removed(), (Names{"d/a.log", "d/b.log", "d/e/c.log"})) << nameOf(kind);
    EXPECT_EQ(memory.names("d"), Names{"e"}) << nameOf(kind);
    EXPECT_EQ(memory.openDirectories(), 0u);
    // A rename that would copy the file is never made.
    if (kind == Renames::byCopying) {
      EXPECT_EQ(memory.renames(), 0u);
    }
  }
}

TEST(DeletionTest, WhatIsPutAtAListedNameIsNeverRemoved) {
  struct Race {
    const char* what;
    bool atDirectory;  // the change comes as the directory is opened, else as the file is reached
    std::function<void(MemoryFileSystem&)> change;
    APIRET code;
    bool birthTimes = true;
    Names removed = {};
    bool inodesByPath = false;
    // Where the rename flags are refused, what went aside goes back by a second
    // name; a directory can have none, and stays under its private name.
    bool staysAsideWithoutFlags = false;
  };
  const auto exchange = [](MemoryFileSystem& m) {
    m.move("d/a.log", "d/swap");
    m.move("d/keep.txt", "d/a.log");
    m.move("d/swap", "d/keep.txt");
  };
  const std::vector<Race> races = {
      {"exchanged with another file", false, exchange, ERROR_CHANGED_SINCE_LISTED},
      {"made anew in the same inode", false, [](MemoryFileSystem& m) { m.recreate("d/a.log"); },
       ERROR_CHANGED_SINCE_LISTED},
      // Where the file system keeps no birth time, the inode is all there is to go by.
      {"made anew, no birth times", false, [](MemoryFileSystem& m) { m.recreate("d/a.log"); },
       NO_ERROR, false, Names{"d/a.log (made anew)"}},
      {"replaced by a directory", false,
       [](MemoryFileSystem& m) {
         m.erase("d/a.log");
         m.directory("d/a.log");
       },
       ERROR_CHANGED_SINCE_LISTED, true, Names{}, false, true},
      {"gone", false, [](MemoryFileSystem& m) { m.erase("d/a.log"); }, ERROR_FILE_NOT_FOUND},
      // A network client that numbers inodes by path and keeps no birth time (sshfs):
      // a file exchanged on the server has the listed one's number, and only its
      // size and last write tell it apart.
      {"exchanged, inodes by path, no birth times", false, exchange, ERROR_CHANGED_SINCE_LISTED,
       false, Names{}, true},
      {"its directory swapped for a link", true,
       [](MemoryFileSystem& m) {
         m.move("d", "d.moved");
         m.link("d", "outside");
       },
       ERROR_CHANGED_SINCE_LISTED},
  };
  for (const Renames kind : kEveryKind) {
    for (const Race& race : races) {
      const std::string what = std::string(race.what) + ", " + nameOf(kind);
      MemoryFileSystem memory;
      memory.keepBirthTimes(race.birthTimes);
      memory.numberInodesByPath(race.inodesByPath);
      memory.file("d/a.log", 1, 1000);
      memory.file("d/keep.txt", 2, 2000);
      memory.file("outside/a.log");
      memory.file("outside/keep.txt");
      std::vector<Found> found = search(memory, "d");
      ASSERT_EQ(found.size(), 2u);
      behave(memory, kind);
      // The first call of the deletion that reaches the file: its rename aside, or
      // where no rename is made, its check.
      const Operation first = kind == Renames::byCopying ? Operation::stat : Operation::rename;
      if (race.atDirectory) {
        memory.before(Operation::open, "d", [&] { race.change(memory); });
      } else {
        memory.before(first, "d/a.log", [&] { race.change(memory); });
      }
      Deleter deletion(memory);
      EXPECT_EQ(deletion.remove(found[0]).code(), race.code) << what;
      EXPECT_EQ(memory.removed(), race.removed) << what;
      EXPECT_TRUE(memory.exists("d/keep.txt") || memory.exists("d.moved/keep.txt")) << what;
      EXPECT_TRUE(memory.exists("outside/a.log")) << what;
      if (race.staysAsideWithoutFlags && kind == Renames::refusingFlags) {
        // Named as it is now.
        EXPECT_EQ(privateNames(memory, "d"), Names{deletion.keptAs()}) << what;
        continue;
      }
      // What was moved aside and is not the listed object is back at its name.
      EXPECT_EQ(deletion.keptAs(), "") << what;
      EXPECT_EQ(privateNames(memory, "d"), Names{}) << what;
    }
  }
}

TEST(DeletionTest, AnUnlinkRefusedPutsTheFileBack) {
  for (const Renames kind : kEveryKind) {
    MemoryFileSystem memory;
    memory.file("d/a.log");
    std::vector<Found> found = search(memory, "d");
    behave(memory, kind);
    memory.fail(Operation::unlink, "d/a.log", EACCES);
    memory.fail(Operation::unlink, "d/.morva-*", EACCES);
    Deleter deletion(memory);
    EXPECT_EQ(deletion.remove(found[0]).code(), ERROR_ACCESS_DENIED) << nameOf(kind);
    if (kind == Renames::refusingFlags) {
      // Back by a second name; the private one, whose unlink is refused as well,
      // stays beside it and is named.
      EXPECT_TRUE(deletion.keptAs().starts_with(kPrivatePrefix)) << nameOf(kind);
      EXPECT_EQ(memory.names("d"), (Names{deletion.keptAs(), "a.log"})) << nameOf(kind);
    } else {
      EXPECT_EQ(deletion.keptAs(), "") << nameOf(kind);
      EXPECT_EQ(memory.names("d"), Names{"a.log"}) << nameOf(kind);
    }
  }
}

TEST(DeletionTest, AnObjectThatCannotGoBackIsNamedAsItIsNow) {
  struct Case {
    const char* what;
    Renames kind;
    std::function<void(MemoryFileSystem&)> setUp;
    APIRET code;
  };
  const std::vector<Case> cases = {
      // A stranger is put at the name and moved aside; while it is aside, yet
      // another object takes the name.
      {"a stranger, the name taken again", Renames::asExt4,
       [](MemoryFileSystem& m) {
         m.before(Operation::rename, "d/a.log", [&m] {
           m.move("d/a.log", "d/listed.old");
           m.move("d/keep.txt", "d/a.log");
         });
         m.before(Operation::stat, "d/.morva-*", [&m] { m.file("d/a.log"); });
       },
       ERROR_CHANGED_SINCE_LISTED},
      // The listed file is aside, its unlink and the rename back both refused.
      {"unlink and rename back refused", Renames::asExt4,
       [](MemoryFileSystem& m) {
         m.fail(Operation::unlink, "d/.morva-*", EPERM);
         m.fail(Operation::rename, "d/.morva-*", EIO);
       },
       ERROR_ACCESS_DENIED},
      // Without the rename flags, a name taken meanwhile is never replaced: the
      // second name that would put the object back is refused.
      {"unlink refused, the name taken, no rename flags", Renames::refusingFlags,
       [](MemoryFileSystem& m) {
         m.fail(Operation::unlink, "d/.morva-*", EPERM);
         m.before(Operation::link, "d/.morva-*", [&m] { m.file("d/a.log"); });
       },
       ERROR_ACCESS_DENIED},
      // Without the rename flags and without links, nothing can put it back.
      {"unlink refused, no rename flags, no links", Renames::refusingFlags,
       [](MemoryFileSystem& m) {
         m.fail(Operation::unlink, "d/.morva-*", EPERM);
         m.refuseLinks(true);
       },
       ERROR_ACCESS_DENIED},
      // A network client's connection is lost after the server made the rename and
      // before its answer came: the object may stand under its private name, and
      // nothing more can be asked.
      {"the connection lost after the rename", Renames::refusingFlags,
       [](MemoryFileSystem& m) {
         m.failAfterDoing(Operation::rename, "d/a.log", ENOTCONN);
         m.fail(Operation::stat, "d/.morva-*", ENOTCONN);
         m.fail(Operation::rename, "d/.morva-*", ENOTCONN);
       },
       ERROR_GEN_FAILURE},
  };
  for (const Case& one : cases) {
    MemoryFileSystem memory;
    memory.file("d/a.log");
    memory.file("d/keep.txt");
    std::vector<Found> found = search(memory, "d");
    behave(memory, one.kind);
    one.setUp(memory);
    Deleter deletion(memory);
    EXPECT_EQ(deletion.remove(found[0]).code(), one.code) << one.what;
    EXPECT_TRUE(deletion.keptAs().starts_with(kPrivatePrefix)) << one.what;
    EXPECT_EQ(privateNames(memory, "d"), Names{deletion.keptAs()}) << one.what;
    EXPECT_EQ(memory.removed(), Names{}) << one.what;
  }
}

// A rename whose answer was lost (EIO) after it was made: the object is found
// under its private name, checked there and deleted. One that was not made is
// reported under the listed name.
TEST(DeletionTest, ARenameWhoseAnswerWasLostIsFinished) {
  for (const bool made : {true, false}) {
    MemoryFileSystem memory;
    memory.file("d/a.log");
    std::vector<Found> found = search(memory, "d");
    behave(memory, Renames::refusingFlags);
    if (made) {
      memory.failAfterDoing(Operation::rename, "d/a.log", EIO);
    } else {
      memory.fail(Operation::rename, "d/a.log", EIO);
    }
    Deleter deletion(memory);
    const Status status = deletion.remove(found[0]);
    EXPECT_EQ(status.ok(), made) << made;
    EXPECT_EQ(deletion.keptAs(), "") << made;
    EXPECT_EQ(memory.removed(), made ? Names{"d/a.log"} : Names{}) << made;
    EXPECT_EQ(memory.names("d"), made ? Names{} : Names{"a.log"}) << made;
  }
}

TEST(DeletionTest, PrivateNamesAreHiddenAndNeverTheSame) {
  MemoryFileSystem memory;
  for (int i = 0; i < 50; ++i)
    memory.file(std::string("d/f").append(std::to_string(i)));
  std::vector<Found> found = search(memory, "d");
  Names seen;
  memory.fail(Operation::unlink, "d/.morva-*", EPERM);
  memory.fail(Operation::rename, "d/.morva-*", EIO);
  Deleter deletion(memory);
  for (const Found& one : found) {
    EXPECT_FALSE(deletion.remove(one).ok());
    seen.push_back(deletion.keptAs());
    EXPECT_EQ(seen.back().size(), kPrivatePrefix.size() + 20) << seen.back();
  }
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
}

// A chain of directories t/d/d/..., levels deep, with a file f in each; its files
// as a search finds them.
std::vector<Found> chainOf(MemoryFileSystem& memory, int levels) {
  std::string path = "t";
  for (int level = 0; level < levels; ++level) {
    path += "/d";
    memory.file(path + "/f");
  }
  return search(memory, "t");
}

TEST(DeletionTest, ADescriptorLimitLosesNoDeletion) {
  // With one descriptor, no parent can stay open while a directory opens.
  for (const std::size_t descriptors : {2u, 1u}) {
    MemoryFileSystem memory;
    std::vector<Found> found = chainOf(memory, 30);
    ASSERT_EQ(found.size(), 30u);
    memory.limitOpenDirectories(descriptors);
    Deleter deletion(memory);
    for (const Found& one : found) {
      const Status status = deletion.remove(one);
      EXPECT_TRUE(status.ok()) << descriptors << " " << one.name << ": " << status.reason();
    }
    EXPECT_EQ(memory.removed().size(), 30u) << descriptors;
  }
}

// A list sorted by other keys than the name goes through the directories in any
// order: each is opened once while the open ones fit, however deep it lies.
TEST(DeletionTest, EachDirectoryOfADeepChainIsOpenedOnce) {
  MemoryFileSystem memory;
  std::vector<Found> found = chainOf(memory, 300);
  ASSERT_EQ(found.size(), 300u);
  std::shuffle(found.begin(), found.end(), std::mt19937(7));
  const std::size_t openedBefore = memory.directoriesOpened();
  Deleter deletion(memory, 512);
  for (const Found& one : found) {
    EXPECT_TRUE(deletion.remove(one).ok());
  }
  EXPECT_EQ(memory.directoriesOpened() - openedBefore, 301u);
}

// A run of deletions in one directory where requests wait: each file is renamed
// onto the private name where the one before it stands checked. Whatever is put
// at a listed name as its turn comes is never removed in its place, the file in
// hand is removed only once checked, and nothing stays under a private name.
TEST(DeletionRunTest, WhatIsPutAtAListedNameIsNeverRemovedInARun) {
  struct Race {
    const char* what;
    std::function<void(MemoryFileSystem&)> change;
    APIRET code;  // of b.log, the second file of the run
    Names removed;
  };
  const std::vector<Race> races = {
      {"nothing", [](MemoryFileSystem&) {}, NO_ERROR, Names{"d/a.log", "d/b.log", "d/c.log"}},
      {"exchanged with another file",
       [](MemoryFileSystem& m) {
         m.move("d/b.log", "d/swap");
         m.move("d/keep.txt", "d/b.log");
         m.move("d/swap", "d/keep.txt");
       },
       ERROR_CHANGED_SINCE_LISTED, Names{"d/a.log", "d/c.log"}},
      {"made anew in the same inode", [](MemoryFileSystem& m) { m.recreate("d/b.log"); },
       ERROR_CHANGED_SINCE_LISTED, Names{"d/a.log", "d/c.log"}},
      {"gone", [](MemoryFileSystem& m) { m.erase("d/b.log"); }, ERROR_FILE_NOT_FOUND,
       Names{"d/a.log", "d/c.log"}},
  };
  for (const Renames kind : {Renames::asExt4, Renames::refusingFlags}) {
    for (const Race& race : races) {
      const std::string what = std::string(race.what) + ", " + nameOf(kind);
      MemoryFileSystem memory;
      memory.answerSlowly(true);
      memory.file("d/a.log", 1, 1000);
      memory.file("d/b.log", 2, 2000);
      memory.file("d/c.log", 3, 3000);
      memory.file("d/keep.txt", 4, 4000);
      std::vector<Found> found = search(memory, "d");
      ASSERT_EQ(found.size(), 4u);
      behave(memory, kind);
      memory.before(Operation::rename, "d/b.log", [&] { race.change(memory); });
      Deletion deletion(memory);
      std::vector<DeletionRun::Outcome> outcomes(3);
      {
        DeletionRun run(deletion);
        // The first file tells the deletion that requests wait; the next go in turn.
        for (std::size_t i = 0; i < 3; ++i)
          run.remove(found[i].directory, found[i].name, found[i].identity, outcomes[i]);
      }
      EXPECT_TRUE(outcomes[0].status.ok()) << what;
      EXPECT_EQ(outcomes[1].status.code(), race.code) << what;
      EXPECT_TRUE(outcomes[2].status.ok()) << what;
      Names removed;
      for (std::string path : memory.removed()) {
        if (path.ends_with(" (replaced)")) path.resize(path.size() - 11);
        removed.push_back(path);
      }
      std::sort(removed.begin(), removed.end());
      EXPECT_EQ(removed, race.removed) << what;
      EXPECT_TRUE(memory.exists("d/keep.txt")) << what;
      EXPECT_EQ(privateNames(memory, "d"), Names{}) << what;
      for (const DeletionRun::Outcome& outcome : outcomes)
        EXPECT_EQ(outcome.keptAs, "") << what;
    }
  }
}

// The rename onto the file in hand, refused or unanswered: where the file system
// will not replace, the file in hand is unlinked and the next goes aside anew;
// where the answer was lost, what stands at the private name tells what was done.
TEST(DeletionRunTest, ARenameOntoTheFileInHandThatFails) {
  struct Case {
    const char* what;
    std::function<void(MemoryFileSystem&)> setUp;
    APIRET first;
    APIRET second;
    std::size_t removed;
  };
  const std::vector<Case> cases = {
      {"replacing refused",
       [](MemoryFileSystem& m) { m.fail(Operation::rename, "d/b.log", EPERM); }, NO_ERROR,
       ERROR_ACCESS_DENIED, 1},
      {"answer lost, the rename made",
       [](MemoryFileSystem& m) { m.failAfterDoing(Operation::rename, "d/b.log", EIO); }, NO_ERROR,
       NO_ERROR, 2},
      {"answer lost, nothing made",
       [](MemoryFileSystem& m) { m.fail(Operation::rename, "d/b.log", EIO); }, NO_ERROR,
       ERROR_GEN_FAILURE, 1},
  };
  for (const Case& one : cases) {
    MemoryFileSystem memory;
    memory.answerSlowly(true);
    memory.file("d/a.log", 1, 1000);
    memory.file("d/b.log", 2, 2000);
    std::vector<Found> found = search(memory, "d");
    one.setUp(memory);
    Deletion deletion(memory);
    std::vector<DeletionRun::Outcome> outcomes(2);
    {
      DeletionRun run(deletion);
      for (std::size_t i = 0; i < 2; ++i)
        run.remove(found[i].directory, found[i].name, found[i].identity, outcomes[i]);
    }
    EXPECT_EQ(outcomes[0].status.code(), one.first) << one.what;
    EXPECT_EQ(outcomes[1].status.code(), one.second) << one.what;
    EXPECT_EQ(memory.removed().size(), one.removed) << one.what;
    EXPECT_EQ(privateNames(memory, "d"), Names{}) << one.what;
  }
}

}  // namespace
}  // namespace morva
