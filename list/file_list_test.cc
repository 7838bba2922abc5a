#include "list/file_list.h"

#include <gtest/gtest.h>

#include <optional>

#include "host/host_path.h"
#include "host/posix_file_system.h"
#include "tests/support/entries.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/test_tree.h"

namespace morva {
namespace {

using testing::fullNamesOf;
using testing::MemoryFileSystem;
using Operation = MemoryFileSystem::Operation;
using testing::TempTree;
using testing::WorkingDirectory;
using Names = std::vector<std::string>;

constexpr Recursion kAll = Recursion::subdirectories;
constexpr Recursion kOne = Recursion::none;

Names gathered(const char* skeleton, Recursion recursion) {
  return fullNamesOf(FileList(skeleton, recursion));
}

// The eight names the gathering tests use: S (the directory the tests run in)
// holds A and B; A holds A1; B holds B1 and B2. Made out of order.
const char* const kEightFiles[] = {"B/B2/b2.txt", "B/B2/a.txt", "s2.txt",      "B/b.log",
                                   "A/A1/a1.txt", "s1.txt",     "B/B1/b1.txt", "A/a.txt"};

// The same tree on the host, in a temporary directory whose S the tests run in,
// and in memory, whose root stands for S.
class GatheringTest : public ::testing::TestWithParam<bool> {
 protected:
  GatheringTest() {
    if (onHost()) {
      tree_.directory("S");
      inside_.emplace(tree_.at("S"));
    }
    for (const char* name : kEightFiles)
      file(name);
  }
  bool onHost() const { return GetParam(); }
  FileSystem& fileSystem() { return onHost() ? static_cast<FileSystem&>(host_) : memory_; }

  void file(const std::string& path) { onHost() ? tree_.file("S/" + path) : memory_.file(path); }
  void directory(const std::string& path) {
    onHost() ? tree_.directory("S/" + path) : memory_.directory(path);
  }
  void link(const std::string& target, const std::string& path) {
    onHost() ? tree_.symlink(target, "S/" + path) : memory_.link(path, target);
  }
  // A FIFO on the host.
  void special(const std::string& path) {
    onHost() ? tree_.fifo("S/" + path) : memory_.special(path);
  }
  Names gathered(const char* skeleton, Recursion recursion, unsigned helpers = 0,
                 std::size_t largeDirectory = FileList::kLargeDirectory) {
    return fullNamesOf(FileList(skeleton, recursion, fileSystem(), helpers, {}, largeDirectory));
  }
  MemoryFileSystem& memory() { return memory_; }

 private:
  TempTree tree_;
  PosixFileSystem host_;
  MemoryFileSystem memory_;
  std::optional<WorkingDirectory> inside_;
};

TEST_P(GatheringTest, BreadthFirstLevelByLevel) {
  for (const unsigned helpers : {0u, 3u}) {
    EXPECT_EQ(gathered("*", kAll, helpers),
              (Names{".\\s1.txt", ".\\s2.txt", ".\\A\\a.txt", ".\\B\\b.log", ".\\A\\A1\\a1.txt",
                     ".\\B\\B1\\b1.txt", ".\\B\\B2\\a.txt", ".\\B\\B2\\b2.txt"}));
  }
  EXPECT_EQ(gathered("*", kOne), (Names{".\\s1.txt", ".\\s2.txt"}));
  EXPECT_EQ(gathered("*.txt", kAll),
            (Names{".\\s1.txt", ".\\s2.txt", ".\\A\\a.txt", ".\\A\\A1\\a1.txt", ".\\B\\B1\\b1.txt",
                   ".\\B\\B2\\a.txt", ".\\B\\B2\\b2.txt"}));
  // A name without wildcards, in every directory below.
  EXPECT_EQ(gathered("a.txt", kAll), (Names{".\\A\\a.txt", ".\\B\\B2\\a.txt"}));
  EXPECT_EQ(gathered("B\\*", kAll),
            (Names{"B\\b.log", "B\\B1\\b1.txt", "B\\B2\\a.txt", "B\\B2\\b2.txt"}));
  EXPECT_EQ(gathered(".\\B\\B2\\*", kOne), (Names{".\\B\\B2\\a.txt", ".\\B\\B2\\b2.txt"}));
}

TEST_P(GatheringTest, HiddenSystemAndDirectoriesAreNeverEntries) {
  file(".hidden.txt");
  file(".hiddendir/inside.txt");
  special("pipe.txt");
  directory("dir.txt");
  EXPECT_EQ(gathered("*.txt", kOne), (Names{".\\s1.txt", ".\\s2.txt"}));
  const Names all = gathered("*", kAll);
  for (const std::string& name : all) {
    EXPECT_EQ(name.find("hidden"), std::string::npos) << name;
    EXPECT_EQ(name.find("pipe"), std::string::npos) << name;
  }
  // A skeleton naming a directory gathers no file from it.
  EXPECT_EQ(gathered("A", kOne), Names{});
}

TEST_P(GatheringTest, LinksAreFilesAndNeverEntered) {
  link("A", "linkdir");
  link(".", "A/loop");
  link("/", "B/root");
  const Names all = gathered("*", kAll);
  EXPECT_EQ(all, (Names{".\\linkdir", ".\\s1.txt", ".\\s2.txt", ".\\A\\a.txt", ".\\A\\loop",
                        ".\\B\\b.log", ".\\B\\root", ".\\A\\A1\\a1.txt", ".\\B\\B1\\b1.txt",
                        ".\\B\\B2\\a.txt", ".\\B\\B2\\b2.txt"}));
  // The start directory itself is resolved as the host resolves it.
  EXPECT_EQ(gathered("linkdir\\*", kOne), (Names{"linkdir\\a.txt", "linkdir\\loop"}));
}

// A directory with more candidates than the list's limit hands its files over in
// the order read and the list puts them in order: the same list as below the
// limit, also for names that agree in their first eight bytes, bytes above 0x7F,
// directories among the files, hidden, unmatched and vanished objects.
TEST_P(GatheringTest, ALargeDirectoryGivesTheSameList) {
  for (const char* name : {"abcdefgh", "abcdefgh1", "abcdefgh\xC3\xA9", "abcdefg", "Z.txt",
                           "\x7F.txt", "\xFF", "m.txt", ".hidden.txt", "B/inner.txt"})
    file(name);
  directory("abcdefgh0");
  file("abcdefgh0/deep.txt");
  directory("m");
  file("m/z.txt");
  special("pipe.txt");
  // In memory the names come in descending order, and one file is gone by the
  // time it is stat'ed.
  auto gatheredWith = [&](const char* skeleton, unsigned helpers, std::size_t largeDirectory) {
    if (!onHost()) {
      memory().readDescending(true);
      memory().file("gone.txt");
      memory().before(Operation::stat, "gone.txt", [this] { memory().erase("gone.txt"); });
    }
    return gathered(skeleton, kAll, helpers, largeDirectory);
  };
  for (const unsigned helpers : {0u, 3u}) {
    for (const char* skeleton : {"*", "*.txt", "abcdefgh*"}) {
      const Names ordered = gatheredWith(skeleton, helpers, FileList::kLargeDirectory);
      EXPECT_EQ(gatheredWith(skeleton, helpers, 0), ordered) << skeleton << " " << helpers;
      EXPECT_EQ(gatheredWith(skeleton, helpers, 2), ordered) << skeleton << " " << helpers;
    }
  }
  const Names all = gatheredWith("*", 0, 0);
  EXPECT_EQ(all.size(), 19u);
  EXPECT_EQ(all[10], ".\\A\\a.txt");  // the directories, in byte order, after the files
  EXPECT_TRUE(std::is_sorted(
      all.begin(), all.begin() + 10,
      [](const std::string& a, const std::string& b) { return IString::compareBytes(a, b) < 0; }));
}

TEST_P(GatheringTest, SkeletonsThatNameNothingHere) {
  for (const char* skeleton :
       {"missing\\*", "C:*.TXT", "C:\\*.TXT", "c:", "file:///*", "ftp://host/*",
        "\\\\SERVER\\SHARE\\*.txt", "\\\\SERVER", "nothing*"}) {
    EXPECT_EQ(gathered(skeleton, kAll), Names{}) << skeleton;
  }
}

INSTANTIATE_TEST_SUITE_P(HostAndMemory, GatheringTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Host" : "Memory";
                         });

TEST(GatheringFromTheRootTest, EntriesCarryTheRoot) {
  TempTree tree;
  tree.file("a.txt");
  const IString absolute = programNameOf(tree.path());
  EXPECT_EQ(gathered((absolute + "\\*").data(), kOne), Names{(absolute + "\\a.txt").str()});
  for (const std::string& name : gathered("\\*", kOne)) {
    EXPECT_EQ(name.rfind('\\'), 0u) << name;
  }
}

// The tree of GatheringTest in memory, where faults and orders can be chosen.
class GatheringInMemoryTest : public ::testing::Test {
 protected:
  GatheringInMemoryTest() {
    for (const char* file : kEightFiles)
      memory.file(file);
  }
  Names gathered(const char* skeleton) {
    const FileList list(skeleton, kAll, memory);
    failures.clear();
    for (const SearchFailure& failure : list.failures()) {
      failures.push_back(failure.directory.str() + " (" + std::string(failure.status.reason()) +
                         ")");
    }
    return fullNamesOf(list);
  }

  MemoryFileSystem memory;
  Names failures;
  const Names all{".\\s1.txt",        ".\\s2.txt",        ".\\A\\a.txt",     ".\\B\\b.log",
                  ".\\A\\A1\\a1.txt", ".\\B\\B1\\b1.txt", ".\\B\\B2\\a.txt", ".\\B\\B2\\b2.txt"};
};

TEST_F(GatheringInMemoryTest, TheOrderIsTheNamesOrderWhateverTheHostReturnsOrTells) {
  EXPECT_EQ(gathered("*"), all);
  memory.tellTypes(false);
  EXPECT_EQ(gathered("*"), all);
  EXPECT_EQ(failures, Names{});
}

TEST_F(GatheringInMemoryTest, DirectoriesThatCannotBeSearchedAreReportedAndTheRestGathered) {
  memory.fail(Operation::read, "A", EACCES);
  memory.fail(Operation::open, "B/B1", EIO);
  EXPECT_EQ(gathered("*"), (Names{".\\s1.txt", ".\\s2.txt", ".\\B\\b.log", ".\\B\\B2\\a.txt",
                                  ".\\B\\B2\\b2.txt"}));
  EXPECT_EQ(failures, (Names{".\\A (Permission denied)", ".\\B\\B1 (Input/output error)"}));
  // The start directory, named as the skeleton names it; one that is not there
  // gathers nothing and is no failure.
  memory.fail(Operation::read, "B", EACCES);
  EXPECT_EQ(gathered("B\\*"), Names{});
  EXPECT_EQ(failures, Names{"B (Permission denied)"});
  EXPECT_EQ(gathered("missing\\*"), Names{});
  EXPECT_EQ(failures, Names{});
}

// An object whose look-up fails for another reason than its being gone (a dead
// mount, a directory readable but not searchable, a failing disk or server) is
// reported in its place, by its name; one gone since the directory was read is not.
TEST_F(GatheringInMemoryTest, ObjectsThatCannotBeLookedUpAreReported) {
  memory.file("B/gone.txt");
  memory.before(Operation::stat, "B/gone.txt", [this] { memory.erase("B/gone.txt"); });
  memory.fail(Operation::stat, "A/A1", ENOTCONN);  // a dead mount
  memory.fail(Operation::stat, "B/b.log", EIO);
  memory.fail(Operation::stat, "B/B2/*", EACCES);  // read, not searched
  for (const unsigned helpers : {0u, 3u}) {
    const FileList list("*", kAll, memory, helpers);
    EXPECT_EQ(fullNamesOf(list),
              (Names{".\\s1.txt", ".\\s2.txt", ".\\A\\a.txt", ".\\B\\B1\\b1.txt"}))
        << helpers;
    Names reported;
    for (const SearchFailure& failure : list.failures())
      reported.push_back(failure.directory.str() + " (" + std::string(failure.status.reason()) +
                         ")");
    EXPECT_EQ(
        reported,
        (Names{".\\A\\A1 (Transport endpoint is not connected)", ".\\B\\b.log (Input/output error)",
               ".\\B\\B2\\a.txt (Permission denied)", ".\\B\\B2\\b2.txt (Permission denied)"}))
        << helpers;
  }
  // In the root of the host, the name follows the one separator.
  MemoryFileSystem top;
  top.file("x.log");
  top.fail(Operation::stat, "x.log", ESTALE);
  const FileList fromTheRoot("\\*", kAll, top);
  ASSERT_EQ(fromTheRoot.failures().size(), 1u);
  EXPECT_EQ(fromTheRoot.failures()[0].directory, "\\x.log");
}

// Names the program's form cannot carry are left alone and counted: files that
// match the pattern and, with recursion, directories; the first in the order of
// gathering, its own "\\" and control characters shown as "?".
TEST_F(GatheringInMemoryTest, NamesThatCannotBeCarriedAreLeftAloneAndCounted) {
  memory.file("B/B1/z\\x.txt");
  memory.file("B/B1/a\\y.txt");
  memory.file("A/tab\tend.txt ");
  memory.file("A/not matched\\.log");
  memory.directory("A/dir\\ectory");
  memory.file(".hidden\\.txt");
  memory.file("A/A1/trailing.txt\t");
  struct Case {
    const char* skeleton;
    Recursion recursion;
    std::size_t leftAlone;
    const char* first;
  };
  const Case cases[] = {
      {"*.txt", kAll, 3, ".\\A\\dir?ectory"},  {"*", kAll, 6, ".\\A\\dir?ectory"},
      {"*.txt", Recursion::none, 0, ""},       {"A\\*", Recursion::none, 2, "A\\not matched?.log"},
      {"B\\B1\\*", kAll, 2, "B\\B1\\a?y.txt"},
  };
  for (const Case& c : cases) {
    const FileList list(c.skeleton, c.recursion, memory);
    EXPECT_EQ(list.leftAlone(), c.leftAlone) << c.skeleton;
    EXPECT_EQ(list.firstLeftAlone(), c.first) << c.skeleton;
  }
}

TEST_F(GatheringInMemoryTest, AShortDescriptorLimitLosesNothing) {
  // One: a directory is opened by its path, its parent let go; two: from its
  // parent's descriptor. Threads that read
  // ahead give their descriptors back when the limit is met.
  for (const unsigned helpers : {0u, 3u}) {
    for (const std::size_t limit : {1u, 2u, 3u, 5u}) {
      MemoryFileSystem deep;
      std::string path;
      for (int level = 0; level < 40; ++level) {
        path += "d/";
        deep.file(path + "f");
        deep.file(path + "e/g");
      }
      deep.limitOpenDirectories(limit);
      const FileList list("*", kAll, deep, helpers);
      EXPECT_EQ(list.size(), 80u) << limit << " " << helpers;
      EXPECT_TRUE(list.failures().empty()) << limit << " " << helpers;
      EXPECT_LE(deep.mostOpenDirectories(), limit);
    }
  }
}

TEST(GatheringRaceTest, WhatChangesDuringTheSearchIsNeverFollowed) {
  for (const unsigned helpers : {0u, 3u}) {
    MemoryFileSystem memory;
    for (const char* file : {"S/s1.txt", "S/s2.txt", "S/A/A1/a1.txt", "S/B/B2/b2.txt"}) {
      memory.file(file);
    }
    memory.file("outside/secret.txt");
    // An entry gone between the read of its directory and its stat call.
    memory.before(Operation::stat, "S/s2.txt", [&] { memory.erase("S/s2.txt"); });
    // A directory found, then swapped for a link to outside the tree before its search.
    memory.before(Operation::open, "S/B/B2", [&] {
      memory.move("S/B/B2", "moved");
      memory.link("S/B/B2", "../../outside");
    });
    const FileList list("S\\*.txt", kAll, memory, helpers);
    EXPECT_EQ(fullNamesOf(list), (Names{"S\\s1.txt", "S\\A\\A1\\a1.txt"})) << helpers;
    ASSERT_EQ(list.failures().size(), 1u) << helpers;
    EXPECT_EQ(list.failures()[0].directory, "S\\B\\B2");
    EXPECT_EQ(list.failures()[0].status.code(), ERROR_CHANGED_SINCE_LISTED);
  }
}

}  // namespace
}  // namespace morva
