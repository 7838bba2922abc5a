#include "list/filter.h"

#include <gtest/gtest.h>

#include "tests/support/entries.h"

namespace morva {
namespace {

using testing::fullNamesOf;
using testing::listOf;
using Names = std::vector<std::string>;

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

TEST(FilterTest, BadWordsReportOncePerEntryAndRemoveNothing) {
  FileList list = listOf({{"A", 1}, {"B", 2}, {"C", 3}});
  StringSink errors;
  EXPECT_EQ(filter(list, "X,GT,5", errors), 3u);
  EXPECT_EQ(errors.text(),
            "ERROR: bad filter parameter -> X\n"
            "ERROR: bad filter parameter -> X\n"
            "ERROR: bad filter parameter -> X\n");
  EXPECT_EQ(list.size(), 3u);

  StringSink operators;
  EXPECT_EQ(filter(list, "C,EQ,19970101,N,LT,1,S,GT,2", operators), 6u);
  EXPECT_EQ(operators.text(),
            "ERROR: bad operator -> EQ\nERROR: bad operator -> EQ\nERROR: bad operator -> EQ\n"
            "ERROR: bad filter parameter -> N\nERROR: bad filter parameter -> N\n"
            "ERROR: bad filter parameter -> N\n");
  EXPECT_EQ(fullNamesOf(list), (Names{"A", "B"}));  // the later triple still applies

  FileList empty;
  StringSink none;
  EXPECT_EQ(filter(empty, "X,GT,5", none), 0u);
  EXPECT_EQ(none.text(), "");
}

TEST(FilterTest, NumberReading) {
  EXPECT_EQ(filterNumber("18446744073709551615"), UINT64_MAX);
  EXPECT_EQ(filterNumber("-18446744073709551616"), UINT64_MAX);
  EXPECT_EQ(filterNumber("-2"), UINT64_MAX - 1);
  EXPECT_EQ(filterNumber("12AB"), 12u);
  EXPECT_EQ(filterNumber(""), 0u);
}

}  // namespace
}  // namespace morva
