// Deleting what a tree search found, on the in-memory twin: whatever is put at a
// listed name, at whichever step of the deletion, is never removed in its place.

#include "platform/directory_tree.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/tree_search.h"
#include "tests/support/memory_file_system.h"

namespace morva {
namespace {

using testing::MemoryFileSystem;
using Operation = MemoryFileSystem::Operation;
using Names = std::vector<std::string>;

// One file the search reported: the directory node it was listed in, plus its name and identity,
// which is what deleteFound needs to check that the name still holds the same object.
struct Found {
  OriginRef directory;
  std::string name;
  FileIdentity identity;
};

// Every file below the directory named text, breadth-first.
std::vector<Found> search(FileSystem& fileSystem, const char* text) {
  // Receives the search's callbacks: each file becomes a Found, and each directory is queued in
  // pending to be searched in turn.
  class Collect : public FoundObjects {
   public:
    void file(const FILEFINDBUF4& record) override {
      files.push_back({record.origin, record.achName, record.identity});
    }
    void directory(const OriginRef& found, std::string_view) override { pending.push_back(found); }
    std::vector<Found> files;
    std::vector<OriginRef> pending;
  } collect;
  TreeSearch tree(fileSystem);
  OriginRef root;
  EXPECT_TRUE(tree.openRoot(text, root).ok());
  collect.pending.push_back(root);
  // pending grows while this loop runs, so it walks by index rather than by iterator; each
  // directory is searched once, level by level.
  for (std::size_t next = 0; next < collect.pending.size(); ++next) {
    EXPECT_TRUE(tree.search(collect.pending[next], "*", true, collect).ok());
  }
  return collect.files;
}

Status remove(const Found& found) {
  return deleteFound(found.directory, found.name, found.identity);
}

// The private name the first deletion in a tree moves its object to.
std::string firstAside(const std::string& directory) {
  // The name privateName gives the first object a deletion moves aside, spelled with "/" as the
  // in-memory file system writes its paths.
  return directory + "/.morva-" + std::to_string(::getpid()) + "-1";
}

TEST(DeleteFoundTest, RemovesTheListedObjectsAndLeavesNothingAside) {
  MemoryFileSystem memory;
  memory.file("d/a.log");
  memory.file("d/e/b.log");
  for (const Found& found : search(memory, "d")) {
    EXPECT_TRUE(remove(found).ok()) << found.name;
  }
  // Only the two listed files are removed, in the order they were found.
  EXPECT_EQ(memory.removed(), (Names{"d/a.log", "d/e/b.log"}));
  EXPECT_EQ(search(memory, "d").size(), 0u);
  EXPECT_FALSE(memory.exists(firstAside("d")));
  // By now every Found from both searches has been dropped, so no tree and none of its cached
  // directories still holds a descriptor.
  EXPECT_EQ(memory.openDirectories(), 0u);
}

TEST(DeleteFoundTest, WhatIsPutAtAListedNameIsNeverRemoved) {
  // One race: the change runs just before the operation `before` on path; code is the status the
  // deletion must give, and removed is what the file system may report as removed.
  struct Race {
    const char* what;
    Operation before;
    const char* path;
    std::function<void(MemoryFileSystem&)> change;
    APIRET code;
    bool birthTimes = true;
    Names removed = {};
  };
  // Three moves swap the two files, so the name a.log now holds keep.txt's object with a different
  // identity.
  const auto exchange = [](MemoryFileSystem& m) {
    m.move("d/a.log", "d/swap");
    m.move("d/keep.txt", "d/a.log");
    m.move("d/swap", "d/keep.txt");
  };
  const std::vector<Race> races = {
      {"exchanged with another file", Operation::rename, "d/a.log", exchange,
       ERROR_CHANGED_SINCE_LISTED},
      {"made anew in the same inode", Operation::rename, "d/a.log",
       [](MemoryFileSystem& m) { m.recreate("d/a.log"); }, ERROR_CHANGED_SINCE_LISTED},
      // Where the file system keeps no birth time, the inode is all there is to go by.
      {"made anew, no birth times", Operation::rename, "d/a.log",
       [](MemoryFileSystem& m) { m.recreate("d/a.log"); }, NO_ERROR, false,
       Names{"d/a.log (made anew)"}},
      {"replaced by a directory", Operation::rename, "d/a.log",
       [](MemoryFileSystem& m) {
         m.erase("d/a.log");
         m.directory("d/a.log");
       },
       ERROR_CHANGED_SINCE_LISTED},
      {"gone", Operation::rename, "d/a.log", [](MemoryFileSystem& m) { m.erase("d/a.log"); },
       ERROR_FILE_NOT_FOUND},
      {"its directory swapped for a link", Operation::open, "d",
       [](MemoryFileSystem& m) {
         m.move("d", "d.moved");
         m.link("d", "outside");
       },
       ERROR_CHANGED_SINCE_LISTED},
  };
  // Each race starts on a fresh file system, so no hook or removal carries over to the next.
  for (const Race& race : races) {
    MemoryFileSystem memory;
    memory.keepBirthTimes(race.birthTimes);
    memory.file("d/a.log");
    memory.file("d/keep.txt");
    memory.file("outside/a.log");
    memory.file("outside/keep.txt");
    std::vector<Found> found = search(memory, "d");
    ASSERT_EQ(found.size(), 2u);
    memory.before(race.before, race.path, [&] { race.change(memory); });
    // found[0] is a.log, which the search reports before keep.txt.
    EXPECT_EQ(remove(found[0]).code(), race.code) << race.what;
    EXPECT_EQ(memory.removed(), race.removed) << race.what;
    // Where the directory itself was moved, keep.txt is found under d.moved.
    EXPECT_TRUE(memory.exists("d/keep.txt") || memory.exists("d.moved/keep.txt")) << race.what;
    // In the link race, d now leads to outside; its a.log must survive because the deletion never
    // follows a link.
    EXPECT_TRUE(memory.exists("outside/a.log")) << race.what;
    // What was moved aside and is not the listed object is back at its name.
    EXPECT_FALSE(memory.exists(firstAside("d"))) << race.what;
  }
}

TEST(DeleteFoundTest, AnObjectThatCannotGoBackStaysUnderTheHiddenName) {
  MemoryFileSystem memory;
  memory.file("d/a.log");
  memory.file("d/keep.txt");
  std::vector<Found> found = search(memory, "d");
  // The first hook puts keep.txt at a.log; the second, running once the stranger has been moved
  // aside, takes the name again so the stranger cannot be renamed back.
  memory.before(Operation::rename, "d/a.log", [&] {
    memory.move("d/a.log", "d/keep.old");
    memory.move("d/keep.txt", "d/a.log");
  });
  // While the stranger is aside, yet another object takes the name.
  memory.before(Operation::stat, firstAside("d"), [&] { memory.file("d/a.log"); });
  const Status status = remove(found[0]);
  EXPECT_EQ(status.code(), ERROR_CHANGED_SINCE_LISTED);
  EXPECT_NE(status.reason().find("hidden name"), std::string_view::npos);
  EXPECT_EQ(memory.removed(), Names{});
  // The stranger stays under the hidden name instead of being removed or overwriting the newcomer.
  EXPECT_TRUE(memory.exists(firstAside("d")));
}

TEST(DeleteFoundTest, ADescriptorLimitLosesNoDeletion) {
  MemoryFileSystem memory;
  std::string path = "t";
  // Thirty nested levels t/d/d/…, each holding a file f, so reaching the deepest file opens many
  // directories one below another.
  for (int level = 0; level < 30; ++level) {
    path += "/d";
    memory.file(path + "/f");
  }
  std::vector<Found> found = search(memory, "t");
  ASSERT_EQ(found.size(), 30u);
  // With only two directories allowed open, the deletions get through only because the cache
  // closes directories nobody holds and retries each refused open.
  memory.limitOpenDirectories(2);
  for (const Found& one : found) {
    const Status status = remove(one);
    EXPECT_TRUE(status.ok()) << one.name << ": " << status.reason();
  }
  EXPECT_EQ(memory.removed().size(), 30u);
}

}  // namespace
}  // namespace morva
