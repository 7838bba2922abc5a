#include "list/sort.h"

#include <gtest/gtest.h>

#include <random>

#include <algorithm>
#include <vector>

#include "fuzz/sort_reference.h"
#include "tests/support/entries.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/sort_keys.h"
#include "tests/support/test_tree.h"

namespace morva {
namespace {

using namespace testing::keys;  // NOLINT: the keys by their words

using testing::EntryFields;
using testing::fullNamesOf;
using testing::listOf;
using Names = std::vector<std::string>;

Names sortedBy(FileList list, std::vector<SortKey> keys) {
  sortInTurn(list, keys);
  return fullNamesOf(list);
}

TEST(SortTest, NamesInByteOrder) {
  const FileList list =
      listOf({{"a.txt"}, {".\\A\\X"}, {"B.TXT"}, {".\\AB"}, {".\\A"}, {"\xc3\xa9"}, {"_"}});
  EXPECT_EQ(sortedBy(list, {N}),
            (Names{".\\A", ".\\AB", ".\\A\\X", "B.TXT", "_", "a.txt", "\xc3\xa9"}));
  EXPECT_EQ(sortedBy(list, {Nd}),
            (Names{"\xc3\xa9", "a.txt", "_", "B.TXT", ".\\A\\X", ".\\AB", ".\\A"}));
}

TEST(SortTest, SizesAreUnsigned64BitAndTiesKeepTheirOrder) {
  const FileList list = listOf({{"first", 7},
                                {"five GiB", 5ull << 30},
                                {"one GiB", 1ull << 30},
                                {"second", 7},
                                {"none", 0},
                                {"third", 7}});
  EXPECT_EQ(sortedBy(list, {S}),
            (Names{"none", "first", "second", "third", "one GiB", "five GiB"}));
  EXPECT_EQ(sortedBy(list, {Sd}),
            (Names{"five GiB", "one GiB", "first", "second", "third", "none"}));
}

TEST(SortTest, StampsToTheSecond) {
  const FileList list = listOf({
      {"late", 0, {2005, 1, 1, 10, 0, 2}, {1999, 1, 1}, {2001, 1, 1}},
      {"early", 0, {2005, 1, 1, 10, 0, 0}, {2000, 1, 1}, {2001, 1, 1}},
      {"tie", 0, {2005, 1, 1, 10, 0, 0}, {1998, 1, 1}, {2000, 1, 1}},
  });
  EXPECT_EQ(sortedBy(list, {LW}), (Names{"early", "tie", "late"}));
  EXPECT_EQ(sortedBy(list, {LWd}), (Names{"late", "early", "tie"}));
  EXPECT_EQ(sortedBy(list, {LA}), (Names{"tie", "late", "early"}));
  EXPECT_EQ(sortedBy(list, {LAd}), (Names{"early", "late", "tie"}));
  EXPECT_EQ(sortedBy(list, {C}), (Names{"tie", "late", "early"}));
  EXPECT_EQ(sortedBy(list, {Cd}), (Names{"late", "early", "tie"}));
}

// Stamps outside the packed years order by their true time: 1975 before 1979,
// both before 1980 and 2200 after 2107, though the listing shows them clamped.
TEST(SortTest, StampsOutsideThePackedYearsOrderByTheirTrueTime) {
  testing::MemoryFileSystem memory;
  memory.file("y2200", 1, testing::utcSeconds(2200, 1, 1));
  memory.file("y1979", 1, testing::utcSeconds(1979, 12, 31, 23, 59, 59));
  memory.file("y2107", 1, testing::utcSeconds(2107, 12, 31, 23, 59, 58));
  memory.file("y1975", 1, testing::utcSeconds(1975, 6, 1));
  memory.file("y1980", 1, testing::utcSeconds(1980, 1, 1));
  const FileList list("*", Recursion::none, memory);
  EXPECT_EQ(sortedBy(list, {LW}),
            (Names{".\\y1975", ".\\y1979", ".\\y1980", ".\\y2107", ".\\y2200"}));
  EXPECT_EQ(sortedBy(list, {N, LWd}),
            (Names{".\\y2200", ".\\y2107", ".\\y1980", ".\\y1979", ".\\y1975"}));
  // What the listing shows, and the keys the filter compares.
  FileList sorted = list;
  sortInTurn(sorted, std::vector<SortKey>{LW});
  EXPECT_EQ(sorted.at(1).lastWrite().key(), "19800101000000");
  EXPECT_EQ(sorted.at(1).lastWriteKey(), "19750601000000");
  EXPECT_EQ(sorted.at(2).lastWriteKey(), "19791231235959");
  EXPECT_EQ(sorted.at(5).lastWrite().key(), "21071231235958");
  EXPECT_EQ(sorted.at(5).lastWriteKey(), "22000101000000");
}

TEST(SortTest, KeysAppliedInTurnMakeTheLastOnePrimary) {
  const FileList list = listOf({{"b", 10}, {"c", 20}, {"a", 10}, {"d", 20}, {"e", 5}});
  // What /O:S-,N does: name first, then size descending.
  EXPECT_EQ(sortedBy(list, {N, Sd}), (Names{"c", "d", "a", "b", "e"}));
  FileList stepwise = list;
  sort(stepwise, N);
  sort(stepwise, Sd);
  EXPECT_EQ(fullNamesOf(stepwise), (Names{"c", "d", "a", "b", "e"}));
}

TEST(SortTest, NothingToDo) {
  const FileList list = listOf({{"b", 2}, {"a", 1}});
  EXPECT_EQ(sortedBy(list, {SortKey::none}), (Names{"b", "a"}));
  EXPECT_EQ(sortedBy(list, {}), (Names{"b", "a"}));
  EXPECT_EQ(sortedBy(listOf({{"only"}}), {N}), Names{"only"});
  EXPECT_EQ(sortedBy(FileList(), {N}), Names{});
}

// Random trees in memory, gathered (so that names sort by the shape of the tree),
// some entries filtered out, then sorted by random keys: the order is the one that
// stable sorts by each key in turn give. One tree is larger than a storage chunk.
TEST(SortTest, GatheredTreesSortAsStableSortsInTurn) {
  std::mt19937 random(20261212);
  // Bytes on both sides of "\\", and names that share long heads.
  const std::vector<std::string> pieces = {"A", "a",        "-",  "[",          "]", "_",    "!",
                                           "0", "\xc3\xa9", "AB", "commonhead", "z", "\x7f", " x"};
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  for (const std::size_t files : {60u, 400u, 3000u}) {
    testing::MemoryFileSystem memory;
    std::vector<std::string> directories = {""};
    for (std::size_t i = 0; i < files / 8; ++i) {
      const std::string parent = directories[pick(directories.size())];
      directories.push_back(parent + pieces[pick(pieces.size())] + pieces[pick(pieces.size())] +
                            "/");
      memory.directory(directories.back());
    }
    for (std::size_t i = 0; i < files; ++i) {
      std::string name = pieces[pick(pieces.size())] + pieces[pick(pieces.size())];
      if (pick(3) == 0) name += std::to_string(i);
      memory.file(directories[pick(directories.size())] + name, pick(4),
                  testing::utcSeconds(2000 + static_cast<int>(pick(3)), 1, 1));
    }
    FileList gathered("*", Recursion::subdirectories, memory);
    gathered.removeIf([](const FileEntry& entry) { return entry.size() == 3; });
    ASSERT_NE(gathered.tree(), nullptr);
    if (files == 3000u) {
      ASSERT_GT(gathered.size(), 2048u);
    }
    std::vector<FileEntry> entries;
    for (const FileEntry& entry : gathered)
      entries.push_back(entry);
    for (int round = 0; round < 24; ++round) {
      std::vector<SortKey> keys;
      for (std::size_t k = pick(7) + 1; k > 0; --k)  // fields again among them
        keys.push_back(static_cast<SortKey>(1 + pick(10)));
      FileList sorted = gathered;
      sortInTurn(sorted, keys);
      std::vector<FileEntry> expected = entries;
      reference::sortInTurn(expected, keys);
      ASSERT_EQ(sorted.size(), expected.size());
      for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(sorted.at(i + 1).fullName(), expected[i].fullName())
            << files << " files, round " << round << ", entry " << i;
      }
    }
  }
}

}  // namespace
}  // namespace morva

namespace morva {
namespace {

using testing::fullNamesOf;
using Names = std::vector<std::string>;

// A gathered list orders names by the shape of its tree; a list built entry by
// entry compares the names' bytes. Both must agree, whatever bytes the names hold.
TEST(SortTest, TreeOrderAgreesWithByteOrder) {
  testing::TempTree tree;
  for (const char* path :
       {"A-b", "A_b", "A!x", "A[", "A]", "a", "B", " lead", "\xc3\xa9", "A0", "A/x", "A/B",
        "A/x.y/A", "A-/z", "A]x/q", "A[x/q", "[/]", "A0d/1", "z/z/z/z", ".hidden/x", "AB/C",
        // The order relies on names without "\\": the search never
        // hands over one that has it, file or directory.
        "A\\b", "A\\/q"}) {
    tree.file(path, std::string(path).size() % 3);
  }
  testing::WorkingDirectory inside(tree.path());
  const FileList gathered("*", Recursion::subdirectories);
  FileList rebuilt;
  for (const FileEntry& entry : gathered)
    rebuilt.append(entry);
  ASSERT_GT(gathered.size(), 15u);
  for (std::vector<SortKey> keys :
       {std::vector<SortKey>{N}, {Nd}, {N, Sd}, {Nd, S}, {Sd, N, S}, {LW, N}, {N, C, S}}) {
    FileList fast = gathered;
    FileList slow = rebuilt;
    sortInTurn(fast, keys);
    sortInTurn(slow, keys);
    EXPECT_EQ(fullNamesOf(fast), fullNamesOf(slow)) << static_cast<int>(keys.front());
  }
  FileList byName = gathered;
  sort(byName, N);
  Names names = fullNamesOf(byName);
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end(), [](const auto& a, const auto& b) {
    return IString::compareBytes(a, b) < 0;
  }));
}

TEST(SortExpressionTest, WordsBecomeKeysLastWordFirst) {
  struct Case {
    const char* expression;
    std::vector<SortKey> keys;
  };
  const Case cases[] = {
      {"S-,N", {N, Sd}},
      {"N N+ N- S S+ S-", {Sd, S, S, Nd, N, N}},
      {"LW;LW+.LW-", {LWd, LW, LW}},
      {"LA,LA+,LA-,C,C+,C-", {Cd, C, C, LAd, LA, LA}},
      {"X", {}},
      {".,;", {}},
      {"N,X,S", {S, N}},
      {"N--", {}},
      {"\tS-\n", {Sd}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(sortKeysOf(c.expression), c.keys) << c.expression;
}

}  // namespace
}  // namespace morva
