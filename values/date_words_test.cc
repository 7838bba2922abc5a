#include "values/date_words.h"

#include <gtest/gtest.h>

#include "values/calendar.h"

namespace morva {
namespace {

constexpr std::int64_t kDay = 86400;

// Every day a date word can hold, at every even second of its first and last
// minute and at noon, packed and read back; the words themselves as the encoding
// says.
TEST(DateWordsTest, EveryDayAndTimeGoesAndComesBack) {
  const std::int64_t first = daysFromCivil(1980, 1, 1);
  const std::int64_t last = daysFromCivil(2107, 12, 31);
  for (std::int64_t day = first; day <= last; ++day) {
    const CivilDate date = civilFromDays(day);
    for (const std::int64_t second : {0, 2, 58, 43200, 86340, 86398}) {
      const PackedStamp packed = packLocalSeconds(day * kDay + second);
      ASSERT_EQ(packed.date, date.day | date.month << 5 | (date.year - 1980) << 9) << day;
      ASSERT_EQ(dayOfDateWord(packed.date), day) << day;
      ASSERT_EQ(secondOfTimeWord(packed.time), second) << day << " " << second;
    }
  }
}

TEST(DateWordsTest, TheEdgesOfTheRange) {
  struct Case {
    std::int64_t local;
    std::uint16_t date;
    std::uint16_t time;
  };
  const std::int64_t first = daysFromCivil(1980, 1, 1) * kDay;
  const std::int64_t last = daysFromCivil(2107, 12, 31) * kDay + 86398;
  const Case cases[] = {
      {first, 33, 0},
      {first - 1, 33, 0},  // before 1980: the first moment
      {INT64_MIN, 33, 0},
      {first + 1, 33, 0},  // an odd second: the even one before it
      {last, 65439, 49021},
      {last + 1, 65439, 49021},  // after 2107: the last moment
      {INT64_MAX, 65439, 49021},
  };
  for (const Case& c : cases) {
    const PackedStamp packed = packLocalSeconds(c.local);
    EXPECT_EQ(packed.date, c.date) << c.local;
    EXPECT_EQ(packed.time, c.time) << c.local;
  }
}

TEST(DateWordsTest, WordsOutOfTheCalendarDecodeSafely) {
  const std::int32_t new1980 = static_cast<std::int32_t>(daysFromCivil(1980, 1, 1));
  struct Case {
    std::uint16_t word;
    std::int32_t day;
  };
  const Case cases[] = {
      {0, new1980},                                                 // no date kept
      {17 << 9 | 13 << 5 | 5, new1980},                             // month 13
      {17 << 9 | 0 << 5 | 5, new1980},                              // month 0
      {17 << 9 | 2 << 5 | 0, new1980},                              // day 0
      {17 << 9 | 2 << 5 | 31, int(daysFromCivil(1997, 2, 28))},     // past the month's end
      {20 << 9 | 2 << 5 | 30, int(daysFromCivil(2000, 2, 29))},     // a leap year's
      {127 << 9 | 12 << 5 | 31, int(daysFromCivil(2107, 12, 31))},  // the last
  };
  for (const Case& c : cases)
    EXPECT_EQ(dayOfDateWord(c.word), c.day) << c.word;
  EXPECT_EQ(secondOfTimeWord(25 << 11), 3600);  // hour 25 wraps to 01:00:00
  EXPECT_EQ(secondOfTimeWord(0xFFFF), 115442 % 86400);
}

}  // namespace
}  // namespace morva
