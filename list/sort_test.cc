#include "list/sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/support/entries.h"
#include "tests/support/test_tree.h"

namespace morva {
namespace {

// The keys by the words of a sort expression ("d" for a trailing "-").
constexpr SortKey N = SortKey::nameAscending, Nd = SortKey::nameDescending,
                  S = SortKey::sizeAscending, Sd = SortKey::sizeDescending,
                  LW = SortKey::lastWriteAscending, LWd = SortKey::lastWriteDescending,
                  LA = SortKey::lastAccessAscending, LAd = SortKey::lastAccessDescending,
                  C = SortKey::creationAscending, Cd = SortKey::creationDescending;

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
  EXPECT_EQ(sortedBy(list, {static_cast<SortKey>(11)}), (Names{"b", "a"}));
  EXPECT_EQ(sortedBy(list, {}), (Names{"b", "a"}));
  EXPECT_EQ(sortedBy(listOf({{"only"}}), {N}), Names{"only"});
  EXPECT_EQ(sortedBy(FileList(), {N}), Names{});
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
  for (const char* path : {"A-b",   "A_b",      "A!x", "A[",    "A]",      "a",         "B",
                           " lead", "\xc3\xa9", "A0",  "A/x",   "A/B",     "A/x.y/A",   "A-/z",
                           "A]x/q", "A[x/q",    "[/]", "A0d/1", "z/z/z/z", ".hidden/x", "AB/C"}) {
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

}  // namespace
}  // namespace morva
