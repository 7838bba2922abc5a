/*
 * Checks filter() and filterNumber() on small lists built in memory: which entries each expression
 * keeps, that stamps compare by their true time, and how many error lines unknown words write.
 * Kept names are given in the list's order.
 */
#include "list/filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "tests/support/entries.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/test_tree.h"

namespace morva {
namespace {

using testing::fullNamesOf;
using testing::listOf;
using Names = std::vector<std::string>;

// Each entry gives name and size, then last-write, last-access and creation stamps, as the LW, LA
// and C cases bear out; HUGE's 5 GiB needs more than 32 bits.
FileList sample() {
  return listOf({
      {"EMPTY", 0, {1996, 12, 31, 23, 59, 58}, {2001, 1, 1}, {1980, 1, 1}},
      {"SMALL", 999, {1997, 1, 1, 0, 0, 0}, {2001, 1, 1}, {1990, 5, 5}},
      {"EXACT", 1000, {1997, 3, 15, 13, 45, 58}, {2002, 1, 1}, {1997, 1, 1}},
      {"LARGE", 1001, {1998, 6, 1}, {2003, 1, 1}, {2000, 1, 1}},
      {"HUGE", 5ull << 30, {2010, 1, 1}, {2010, 1, 1}, {2010, 1, 1}},
  });
}

struct Case {
  const char* expression;
  Names kept;
};

TEST(FilterTest, RemovesWhatAComparisonHolds) {
  // Known triples never write errors. S,GT,1000,LW,LT,19970101 first drops LARGE and HUGE, then
  // EMPTY, whose write key 19961231235958 sorts before 19970101; LW;LT;19970315134558 keeps EXACT
  // because its key equals the word.
  const Case cases[] = {
      {"S,GT,1000", {"EMPTY", "SMALL", "EXACT"}},
      {"S,LT,1000", {"EXACT", "LARGE", "HUGE"}},
      {"S,EQ,0", {"SMALL", "EXACT", "LARGE", "HUGE"}},
      {"S GT 4294967296", {"EMPTY", "SMALL", "EXACT", "LARGE"}},  // sizes are 64-bit
      {"S,GT,1K", {"EMPTY"}},                                     // reads up to the letter: 1
      {"S,GT,ABC", {"EMPTY"}},                                    // no digits: 0
      {"S,LT,-1", {}},                                            // -1 is the largest value
      {"S,GT,99999999999999999999999", {"EMPTY", "SMALL", "EXACT", "LARGE", "HUGE"}},
      {"S,LT,+1000", {"EXACT", "LARGE", "HUGE"}},
      {"LW,LT,19970101", {"SMALL", "EXACT", "LARGE", "HUGE"}},
      {"LW,GT,19970101", {"EMPTY"}},    // every key of that day sorts after the 8-digit word
      {"LW,GT,1997.03.15", {"EMPTY"}},  // points are blanks: compares with 1997, rest ignored
      {"LW;LT;19970315134558", {"EXACT", "LARGE", "HUGE"}},
      {"LA,GT,2002", {"EMPTY", "SMALL"}},
      {"C,LT,1997", {"EXACT", "LARGE", "HUGE"}},
      {"S,GT,1000,LW,LT,19970101", {"SMALL", "EXACT"}},
      {"S", {"EMPTY", "SMALL", "EXACT", "LARGE", "HUGE"}},
      {"S,GT", {"EMPTY", "SMALL", "EXACT", "LARGE", "HUGE"}},
      {"S,GT,1000,LW", {"EMPTY", "SMALL", "EXACT"}},
      {"LW,GT,ZZZ", {"EMPTY", "SMALL", "EXACT", "LARGE", "HUGE"}},
  };
  for (const Case& c : cases) {
    FileList list = sample();
    StringSink errors;
    EXPECT_EQ(filter(list, c.expression, errors), 0u) << c.expression;
    EXPECT_EQ(fullNamesOf(list), c.kept) << c.expression;
    EXPECT_EQ(errors.text(), "") << c.expression;
  }
}

// A stamp outside what the packed words hold (before 1980, after 2107) is
// compared by its true time, not the clamped one the listing shows.
TEST(FilterTest, StampsOutsideThePackedYearsKeepTheirTrueTime) {
  testing::MemoryFileSystem memory;
  memory.file("y1975", 1, testing::utcSeconds(1975, 6, 1));
  memory.file("y1979", 1, testing::utcSeconds(1979, 12, 31, 23, 59, 59));
  memory.file("y1980", 1, testing::utcSeconds(1980, 1, 1));
  memory.file("y2107", 1, testing::utcSeconds(2107, 12, 31, 23, 59, 58));
  memory.file("y2200", 1, testing::utcSeconds(2200, 1, 1));
  // LW,LT,1979 keeps y1979, as its key 19791231235959 sorts after the shorter word; y2107 equals
  // the last word and is kept.
  const Case cases[] = {
      {"LW,LT,19800101", {".\\y1980", ".\\y2107", ".\\y2200"}},
      {"LW,LT,1979", {".\\y1979", ".\\y1980", ".\\y2107", ".\\y2200"}},
      {"LW,GT,21080101", {".\\y1975", ".\\y1979", ".\\y1980", ".\\y2107"}},
      {"LW,GT,21071231235958", {".\\y1975", ".\\y1979", ".\\y1980", ".\\y2107"}},
  };
  for (const Case& c : cases) {
    FileList list("*", Recursion::none, memory);
    StringSink errors;
    filter(list, c.expression, errors);
    EXPECT_EQ(fullNamesOf(list), c.kept) << c.expression;
  }
}

TEST(FilterTest, BadWordsReportOncePerEntryAndRemoveNothing) {
  struct BadCase {
    const char* expression;
    std::size_t entries;
    const char* errors;
    Names kept;
  };
  // In the second case both bad triples come before the good one and remove nothing, so each
  // reached all three entries; S,GT,2 then removes C, whose size is 3.
  const BadCase cases[] = {
      {"X,GT,5",
       3,
       "ERROR: bad filter parameter -> X\n"
       "ERROR: bad filter parameter -> X\n"
       "ERROR: bad filter parameter -> X\n",
       {"A", "B", "C"}},
      // A later good triple still applies.
      {"C,EQ,19970101,N,LT,1,S,GT,2",
       3,
       "ERROR: bad operator -> EQ\nERROR: bad operator -> EQ\nERROR: bad operator -> EQ\n"
       "ERROR: bad filter parameter -> N\nERROR: bad filter parameter -> N\n"
       "ERROR: bad filter parameter -> N\n",
       {"A", "B"}},
      // On an empty list nothing is compared, so nothing is reported.
      {"X,GT,5", 0, "", {}},
  };
  for (const BadCase& c : cases) {
    // An entry count of zero takes an empty FileList, so no comparison reaches any entry.
    FileList list = c.entries == 0 ? FileList() : listOf({{"A", 1}, {"B", 2}, {"C", 3}});
    StringSink errors;
    const std::string expected = c.errors;
    // The expected count is the number of lines in the expected text, one per newline.
    const auto lines = static_cast<std::size_t>(std::count(expected.begin(), expected.end(), '\n'));
    EXPECT_EQ(filter(list, c.expression, errors), lines) << c.expression;
    EXPECT_EQ(errors.text(), expected) << c.expression;
    EXPECT_EQ(fullNamesOf(list), c.kept) << c.expression;
  }
}

TEST(FilterTest, NumberReading) {
  // 12AB stops at the first letter, just as S,GT,1K reads 1 in the cases above.
  const std::pair<const char*, std::uint64_t> cases[] = {
      {"18446744073709551615", UINT64_MAX},
      {"-18446744073709551616", UINT64_MAX},  // out of range: the largest, whatever the sign
      {"-2", UINT64_MAX - 1},                 // a "-" negates modulo 2^64
      {"12AB", 12u},
      {"", 0u},
  };
  for (const auto& [text, value] : cases)
    EXPECT_EQ(filterNumber(text), value) << text;
}

}  // namespace
}  // namespace morva
