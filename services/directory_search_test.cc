/*
 * Tests DosFindFirst, DosFindNext and DosFindClose on real temporary trees of the host. The
 * helpers make the calls the way a program does: one record per call on the system handle, with
 * count expected to be 1 on success and 0 on failure. search() gathers names until the first
 * failing call and then closes the one search, and findOne() closes it too, so each case starts
 * with no search open. The cases cover patterns, attribute masks, byte order, a new search
 * replacing the earlier one, record fields, failure codes, entries removed between calls, and how
 * the root, the current directory and linked directories resolve.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "host/host_path.h"
#include "host/local_time.h"
#include "services/file_services.h"
#include "tests/support/test_tree.h"

namespace morva {
namespace {

using testing::TempTree;
using testing::utcSeconds;
using Names = std::vector<std::string>;

// The program-form search text for a pattern in a directory of the tree.
IString searchTextIn(const TempTree& tree, const std::string& relativeDirectory,
                     const std::string& pattern) {
  // The trailing slash gives the program-form text its last separator, so DosFindFirst cuts the
  // pattern off after the directory.
  std::string path = tree.path();
  if (!relativeDirectory.empty()) path += "/" + relativeDirectory;
  return programNameOf(path + "/") + pattern.c_str();
}

// The calls as the program makes them: one record per call, on the system handle
// unless another is given.
Status first(const IString& searchText, FILEFINDBUF4& record, ULONG mask = FILE_NORMAL,
             HDIR handle = HDIR_SYSTEM) {
  // Count starts at 1, so the expectation below shows that the call itself clears it on failure.
  ULONG count = 1;
  const Status status =
      DosFindFirst(searchText, handle, mask, record, sizeof record, count, FIL_QUERYEASIZE);
  EXPECT_EQ(count, status.ok() ? 1u : 0u);
  return status;
}

Status next(FILEFINDBUF4& record, HDIR handle = HDIR_SYSTEM) {
  ULONG count = 1;
  const Status status = DosFindNext(handle, record, sizeof record, count);
  EXPECT_EQ(count, status.ok() ? 1u : 0u);
  return status;
}

Names search(const IString& searchText, ULONG mask) {
  Names names;
  FILEFINDBUF4 record;
  // The loop ends at the first failure, normally ERROR_NO_MORE_FILES, so names keep the order they
  // were handed over in.
  for (Status status = first(searchText, record, mask); status.ok(); status = next(record)) {
    names.push_back(record.achName);
  }
  // This close succeeds even when nothing matched, because DosFindFirst keeps the search once its
  // directory is read.
  EXPECT_TRUE(DosFindClose(HDIR_SYSTEM).ok());
  return names;
}

FILEFINDBUF4 findOne(const IString& searchText, ULONG mask = FILE_NORMAL) {
  FILEFINDBUF4 record;
  const Status status = first(searchText, record, mask);
  EXPECT_TRUE(status.ok()) << searchText << ": " << status.reason();
  EXPECT_TRUE(DosFindClose(HDIR_SYSTEM).ok());
  return record;
}

TEST(FileSearchTest, PatternsMatchNamesOfOneDirectory) {
  TempTree tree;
  for (const char* name : {"a.txt", "b.TXT", "README", "README.md", "ab", "x.y.z"}) {
    tree.file(name);
  }
  tree.file("sub/inner.txt");
  struct Case {
    const char* pattern;
    Names expected;
  };
  const Case cases[] = {
      {"*", {"README", "README.md", "a.txt", "ab", "b.TXT", "x.y.z"}},
      {"*.*", {"README", "README.md", "a.txt", "ab", "b.TXT", "x.y.z"}},
      {"*.txt", {"a.txt"}},
      {"?b", {"ab"}},
      {"README.*", {"README", "README.md"}},
      {"readme", {}},
      {"sub/*", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(search(searchTextIn(tree, "", c.pattern), FILE_NORMAL), c.expected) << c.pattern;
  }
}

TEST(FileSearchTest, AttributesAndMasks) {
  TempTree tree;
  tree.file("plain");
  tree.file("readonly");
  ::chmod(tree.at("readonly").c_str(), 0444);
  tree.file(".hidden");
  tree.directory("dir");
  tree.directory(".hiddendir");
  tree.fifo("fifo");
  tree.symlink("dir", "linktodir");
  tree.symlink("loop", "loop");

  struct MaskCase {
    ULONG mask;
    Names found;
  };
  // Links are listed under every mask as plain files, even the dangling self-link "loop". A
  // leading dot makes a name hidden, so "." and ".." show only when both directories and hidden
  // objects are admitted.
  const MaskCase masks[] = {
      {FILE_NORMAL, {"linktodir", "loop", "plain", "readonly"}},
      {FILE_HIDDEN, {".hidden", "linktodir", "loop", "plain", "readonly"}},
      {FILE_SYSTEM, {"fifo", "linktodir", "loop", "plain", "readonly"}},
      {MUST_HAVE_DIRECTORY | FILE_DIRECTORY, {"dir"}},
      {MUST_HAVE_DIRECTORY | FILE_DIRECTORY | FILE_HIDDEN, {".", "..", ".hiddendir", "dir"}},
  };
  for (const MaskCase& c : masks) {
    EXPECT_EQ(search(searchTextIn(tree, "", "*"), c.mask), c.found) << c.mask;
  }
  struct AttributeCase {
    const char* name;
    ULONG mask;
    ULONG attributes;
  };
  const AttributeCase attributes[] = {
      {"plain", FILE_NORMAL, FILE_NORMAL},
      {"readonly", FILE_NORMAL, FILE_READONLY},
      {".hidden", FILE_HIDDEN, FILE_HIDDEN},
      {"fifo", FILE_SYSTEM, FILE_SYSTEM},
      {"dir", FILE_DIRECTORY, FILE_DIRECTORY},
      // A link is an object of its own: its target's kind does not show through.
      {"linktodir", FILE_NORMAL, FILE_NORMAL},
  };
  for (const AttributeCase& c : attributes) {
    EXPECT_EQ(findOne(searchTextIn(tree, "", c.name), c.mask).attrFile, c.attributes) << c.name;
  }
}

TEST(FileSearchTest, EntriesComeInByteOrder) {
  TempTree tree;
  for (const char* name : {"b", "B", "a", "_", "\xc3\xa9", "Z1"}) {
    tree.file(name);
  }
  // Byte order puts 'B' (0x42) before 'Z', '_' (0x5F), the lower case letters, and the two-byte é
  // (0xC3 0xA9) last.
  EXPECT_EQ(search(searchTextIn(tree, "", "*"), FILE_NORMAL),
            (Names{"B", "Z1", "_", "a", "b", "\xc3\xa9"}));
}

// Only one search exists, so after the second first() the next() continues in "two", and after the
// close both calls find no search.
TEST(FileSearchTest, ANewSearchEndsTheEarlierOne) {
  TempTree tree;
  tree.file("one/a");
  tree.file("one/b");
  tree.file("two/c");
  tree.file("two/d");
  FILEFINDBUF4 record;
  ASSERT_TRUE(first(searchTextIn(tree, "one", "*"), record).ok());
  EXPECT_STREQ(record.achName, "a");
  ASSERT_TRUE(first(searchTextIn(tree, "two", "*"), record).ok());
  ASSERT_TRUE(next(record).ok());
  EXPECT_STREQ(record.achName, "d");
  EXPECT_TRUE(DosFindClose(HDIR_SYSTEM).ok());
  EXPECT_EQ(next(record).code(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(DosFindClose(HDIR_SYSTEM).code(), ERROR_INVALID_HANDLE);
}

TEST(FileSearchTest, RecordFields) {
  TempTree tree;
  tree.file("big", 5ull << 30, utcSeconds(1997, 3, 15, 13, 45, 59), utcSeconds(1975, 6, 1));
  // The fields as the walk fills them (tree_walk_test.cc), one record per call.
  const FILEFINDBUF4 big = findOne(searchTextIn(tree, "", "big"));
  EXPECT_EQ(big.cbFile, 5ull << 30);
  // The packed date is (1997 - 1980) << 9 | 3 << 5 | 15 = 8704 + 96 + 15 = 8815. The time is 13 <<
  // 11 | 45 << 5 | 59 / 2 = 26624 + 1440 + 29 = 28093, with seconds counted in twos and local time
  // being UTC here.
  EXPECT_EQ(big.fdateLastWrite.word, 8815);
  EXPECT_EQ(big.ftimeLastWrite.word, 28093);
  EXPECT_EQ(big.cchName, 3);
  EXPECT_STREQ(big.achName, "big");
}

TEST(FileSearchTest, FailuresAndTheirCodes) {
  TempTree tree;
  tree.file("a.txt");
  FILEFINDBUF4 record;
  // A drive with a path, without a backslash, or on its own is refused before any directory is
  // opened.
  for (const char* drive : {"C:\\DATA\\*.TXT", "C:*.TXT", "c:"}) {
    Status status = first(drive, record);
    EXPECT_EQ(status.code(), ERROR_INVALID_DRIVE) << drive;
    EXPECT_EQ(status.reason(), "no drives on this host");
  }
  EXPECT_EQ(first(searchTextIn(tree, "missing", "*"), record).code(), ERROR_PATH_NOT_FOUND);
  // A readable directory with no match still fails, with count left at 0.
  EXPECT_EQ(first(searchTextIn(tree, "", "*.none"), record).code(), ERROR_NO_MORE_FILES);
  EXPECT_EQ(first(searchTextIn(tree, "", "*"), record, FILE_NORMAL, 7).code(),
            ERROR_INVALID_HANDLE);
}

TEST(FileSearchTest, AnEntryGoneBeforeItsTurnIsPassedOver) {
  TempTree tree;
  tree.file("a");
  tree.file("b");
  tree.file("c");
  FILEFINDBUF4 record;
  // The directory is read at the first call; each later entry is looked at in turn.
  ASSERT_TRUE(first(searchTextIn(tree, "", "*"), record).ok());
  EXPECT_STREQ(record.achName, "a");
  // The names were read at the first call, so "b" is still listed; its stat at next() fails and it
  // is passed over.
  std::filesystem::remove(tree.at("b"));
  ASSERT_TRUE(next(record).ok());
  EXPECT_STREQ(record.achName, "c");
  EXPECT_EQ(next(record).code(), ERROR_NO_MORE_FILES);
  EXPECT_TRUE(DosFindClose(HDIR_SYSTEM).ok());
}

TEST(FileSearchTest, TheRootAndTheCurrentDirectory) {
  // A leading backslash searches the host's root.
  EXPECT_EQ(search("\\tm?", MUST_HAVE_DIRECTORY | FILE_DIRECTORY), Names{"tmp"});
  TempTree tree;
  tree.file("here.txt");
  // Without a backslash the search runs in the current directory, which is the same as ".\".
  testing::WorkingDirectory inside(tree.path());
  EXPECT_EQ(search("*.txt", FILE_NORMAL), Names{"here.txt"});
  EXPECT_EQ(search(".\\*.txt", FILE_NORMAL), Names{"here.txt"});
}

TEST(FileSearchTest, ADirectoryIsResolvedAsTheHostResolvesIt) {
  TempTree tree;
  tree.file("start/sub/mine.txt");
  tree.file("outside/secret.txt");
  tree.symlink("../outside", "start/link");
  testing::WorkingDirectory inside(tree.at("start"));
  // The link is followed as the host follows it, out of the start directory.
  EXPECT_EQ(search("link\\*", FILE_NORMAL), Names{"secret.txt"});
  // Only "sub" is found: the link is not counted as a directory, and "." and ".." are hidden.
  EXPECT_EQ(search(".\\*", MUST_HAVE_DIRECTORY | FILE_DIRECTORY), Names{"sub"});
}

}  // namespace
}  // namespace morva
