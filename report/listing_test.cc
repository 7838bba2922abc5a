/*
 * Tests the listing report. Most cases go through streamed, which checks that writeListing and
 * listingText give the same bytes. The cases cover the empty list, the stamp and size columns,
 * totals past 2^64, whole long names, and two trees whose directory numbers overlap.
 */
#include "report/listing.h"

#include <gtest/gtest.h>

#include "tests/support/entries.h"
#include "tests/support/memory_file_system.h"

namespace morva {
namespace {

using testing::entryOf;
using testing::listOf;

constexpr const char* kHeader =
    "Last Write        Last Access       Creation          Size   Name\n"
    "----------------- ----------------- ----------------- ------ -------------------\n";

// The streamed writer and the string builder must agree byte for byte. A failed read status also
// fails the test.
std::string streamed(const FileList& list) {
  StringSink sink;
  EXPECT_TRUE(writeListing(list, sink).ok());
  EXPECT_EQ(sink.text(), listingText(list, Layout::entryLine).view());
  return sink.text();
}

// The search starts before the final newline, so the result is the summary line with its line end.
std::string lastLine(const std::string& text) {
  return text.substr(text.rfind('\n', text.size() - 2) + 1);
}

TEST(ListingTest, EmptyList) {
  EXPECT_EQ(streamed(FileList()), "no files\n");
}

// 1050000 has 7 digits, so M is used: whole "1", fraction "050000" trimmed to "05", giving "
// 1.05M". The access second 59 is listed as 58. Unset times list as 00:00:00.
TEST(ListingTest, OneEntry) {
  const FileList list = listOf({{".\\SUB\\A.TXT",
                                 1050000,
                                 {1997, 3, 5, 13, 45, 58},
                                 {2005, 12, 31, 23, 59, 59},
                                 {1980, 1, 1}}});
  EXPECT_EQ(streamed(list), std::string(kHeader) +
                                "97.03.05 13:45:58 05.12.31 23:59:58 80.01.01 00:00:00  1.05M "
                                ".\\SUB\\A.TXT\n"
                                "        1 file(s)    1050000 bytes used\n");
}

// Entries with no stamps list 80.01.01 00:00:00. Sizes up to five digits are right-aligned in six
// columns. For example, 123456789 keeps "123" and one fraction digit to stay within five
// characters, giving "123.4M".
TEST(ListingTest, SizeColumnAndSummary) {
  const FileList list = listOf({{"A", 12000}, {"B", 345}, {"C", 0}});
  EXPECT_EQ(streamed(list), std::string(kHeader) +
                                "80.01.01 00:00:00 80.01.01 00:00:00 80.01.01 00:00:00  12000 A\n"
                                "80.01.01 00:00:00 80.01.01 00:00:00 80.01.01 00:00:00    345 B\n"
                                "80.01.01 00:00:00 80.01.01 00:00:00 80.01.01 00:00:00      0 C\n"
                                "        3 file(s)      12345 bytes used\n");
  for (auto [size, column] :
       std::initializer_list<std::pair<std::uint64_t, const char*>>{{99999, " 99999"},
                                                                    {100000, "  100k"},
                                                                    {1000000, "    1M"},
                                                                    {123456789, "123.4M"},
                                                                    {4294967295, "4.294G"},
                                                                    {1234567890123456, "1.234P"},
                                                                    {1ull << 62, "4.611E"},
                                                                    {0, "     0"}}) {
    // The six size columns follow the three 18-column stamps.
    EXPECT_EQ(listingLine(entryOf({"X", size}), Layout::entryLine).slice(55, 6), column) << size;
  }
}

// The count is padded to 9 columns, the total to 11.
TEST(ListingTest, TotalsAreNeverWrappedOrCut) {
  // 2^32 + 5 bytes; then totals of eleven digits (10 GB) and more, which keep one
  // blank before them.
  EXPECT_EQ(lastLine(streamed(listOf({{"A", 4294967295}, {"B", 6}}))),
            "        2 file(s) 4294967301 bytes used\n");
  EXPECT_EQ(lastLine(streamed(listOf({{"A", 10000000000}}))),
            "        1 file(s) 10000000000 bytes used\n");
  EXPECT_EQ(lastLine(streamed(listOf({{"A", 999999999999}, {"B", 1}}))),
            "        2 file(s) 1000000000000 bytes used\n");
  EXPECT_EQ(lastLine(streamed(listOf({{"A", 4294967295}}))),
            "        1 file(s) 4294967295 bytes used\n");
  // Past 2^64: three files of 2^63 - 1 bytes, and two of 2^64 - 1.
  constexpr std::uint64_t kHalf = 9223372036854775807u;
  // The total of 27670116110564327421 only fits because the sum is kept in 128 bits, not 64.
  EXPECT_EQ(lastLine(streamed(listOf({{"A", kHalf}, {"B", kHalf}, {"C", kHalf}}))),
            "        3 file(s) 27670116110564327421 bytes used\n");
  EXPECT_EQ(lastLine(streamed(listOf({{"A", ~std::uint64_t{0}}, {"B", ~std::uint64_t{0}}}))),
            "        2 file(s) 36893488147419103230 bytes used\n");
}

// The year is shown modulo 100, so 2000 gives "00" and 2107 gives "07".
TEST(ListingTest, StampColumnsFollowTheirPatterns) {
  struct Case {
    testing::When when;
    const char* column;
  };
  const Case cases[] = {
      {{1980, 1, 1, 0, 0, 0}, "80.01.01 00:00:00 "},
      {{1999, 12, 31, 23, 59, 58}, "99.12.31 23:59:58 "},
      {{2000, 2, 29, 12, 30, 14}, "00.02.29 12:30:14 "},
      {{2107, 12, 31, 1, 2, 4}, "07.12.31 01:02:04 "},
  };
  for (const Case& c : cases) {
    const FileEntry entry = entryOf({"X", 0, c.when, c.when, c.when});
    // Each stamp, "yy.mm.dd hh:mm:ss ", is 18 columns; three of them fill the 54 checked.
    EXPECT_EQ(listingLine(entry, Layout::entryLine).slice(1, 54).str(),
              std::string(c.column) + c.column + c.column)
        << c.column;
  }
}

// A 403-character name is written whole after the 61 columns before it. The header layout gives
// the header lines whatever the entry.
TEST(ListingTest, LongNamesAreWhole) {
  const std::string name = ".\\" + std::string(200, 'd') + "\\" + std::string(200, 'n');
  const std::string text = streamed(listOf({{name, 1}}));
  EXPECT_EQ(text.substr(std::string_view(kHeader).size() + 61, name.size() + 1), name + "\n");
  EXPECT_EQ(listingLine(entryOf({name, 1}), Layout::header), kHeader);
}

// Each tree's directories are spelled once for a listing; a list that holds the
// entries of two trees, whose directories share their numbers, names each by its own.
TEST(ListingTest, EntriesOfTwoTreesNameTheirOwnDirectories) {
  testing::MemoryFileSystem memory;
  memory.file("A/x.txt");
  memory.file("A/D/y.txt");
  memory.file("B/z.txt");
  memory.file("B/E/w.txt");
  // Both lists are read from one memory file system, and B's entries are appended after A's.
  FileList list("A\\*", Recursion::subdirectories, memory);
  const FileList other("B\\*", Recursion::subdirectories, memory);
  for (const FileEntry& entry : other)
    list.append(entry);
  std::vector<std::string> names;
  const std::string text = streamed(list);
  // Name lines are read until one starts with a blank. That is the summary, whose count is padded
  // on the left.
  for (std::size_t at = std::string_view(kHeader).size(); text.compare(at, 1, " ") != 0;) {
    const std::size_t end = text.find('\n', at);
    names.push_back(text.substr(at + 61, end - at - 61));
    at = end + 1;
  }
  EXPECT_EQ(names,
            (std::vector<std::string>{"A\\x.txt", "A\\D\\y.txt", "B\\z.txt", "B\\E\\w.txt"}));
}

}  // namespace
}  // namespace morva
