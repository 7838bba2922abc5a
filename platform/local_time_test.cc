/*
 * Checks packLocalTime against words worked out by hand, including the clamps at both ends of the
 * range and overflowing stamps, and checks localTimeOf on a leap-year day; the expected values
 * assume local time equals UTC.
 */
#include "platform/local_time.h"

#include <gtest/gtest.h>

#include "tests/support/test_tree.h"

namespace morva {
namespace {

using testing::utcSeconds;

TEST(LocalTimeTest, PacksIntoDateAndTimeWords) {
  struct Case {
    std::int64_t moment;
    std::uint16_t date;
    std::uint16_t time;
  };
  // Example: 1997-03-15 13:45:58 packs as 17 << 9 | 3 << 5 | 15 = 8815 and 13 << 11 | 45 << 5 | 29
  // = 28093. The clamps give 33 for 1980-01-01 and 65439, 49021 for 2107-12-31 23:59:58.
  const Case cases[] = {
      {utcSeconds(1997, 3, 15, 13, 45, 58), 8815, 28093},
      {utcSeconds(1997, 3, 15, 13, 45, 59), 8815, 28093},  // an odd second rounds down
      {utcSeconds(2000, 2, 29, 0, 0, 0), 20 << 9 | 2 << 5 | 29, 0},
      {utcSeconds(1980, 1, 1), 33, 0},
      {utcSeconds(1979, 12, 31, 23, 59, 59), 33, 0},  // before 1980: the first moment
      {utcSeconds(1970, 1, 1), 33, 0},
      {-5000000000, 33, 0},
      {utcSeconds(2107, 12, 31, 23, 59, 58), 65439, 49021},
      {utcSeconds(2107, 12, 31, 23, 59, 59), 65439, 49021},
      {utcSeconds(2200, 6, 1), 65439, 49021},  // after 2107: the last moment
      {INT64_MAX, 65439, 49021},
  };
  for (const Case& c : cases) {
    const PackedStamp packed = packLocalTime(c.moment);
    EXPECT_EQ(packed.date.word, c.date) << c.moment;
    EXPECT_EQ(packed.time.word, c.time) << c.moment;
  }
}

TEST(LocalTimeTest, BreaksDownAMoment) {
  // 2024 is a leap year, so 31 December is day 366, and 23:59:30 is 23 * 3600 + 59 * 60 + 30 =
  // 86370 seconds into the day.
  const LocalTime t = localTimeOf(utcSeconds(2024, 12, 31, 23, 59, 30));
  EXPECT_EQ(t.year, 2024);
  EXPECT_EQ(t.month, 12u);
  EXPECT_EQ(t.day, 31u);
  EXPECT_EQ(t.dayOfYear, 366u);
  EXPECT_EQ(t.hour * 3600 + t.minute * 60 + t.second, 86370u);
}

}  // namespace
}  // namespace morva
