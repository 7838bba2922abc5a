// The packed date and time words of the file services' search record, encoded and
// decoded side by side:
//   date = day | month << 5 | (year - 1980) << 9
//   time = second / 2 | minute << 5 | hour << 11
// A date word holds the days of 1980 to 2107, a time word an even second. Both
// directions go through constant tables over that range, so that the three stamps
// of each file of a large listing cost no calendar arithmetic.
#ifndef MORVA_VALUES_DATE_WORDS_H_
#define MORVA_VALUES_DATE_WORDS_H_

#include <cstdint>

namespace morva {

struct PackedStamp {
  std::uint16_t date;
  std::uint16_t time;
};

// The words of a local time given as seconds since 1970-01-01 00:00:00 local time.
// One before 1980-01-01 00:00:00 packs as that moment, one after 2107-12-31
// 23:59:58 as that moment.
PackedStamp packLocalSeconds(std::int64_t localSeconds);

// The day (days since 1970-01-01) of a date word. A word whose month is 0 or above
// 12, or whose day is 0 (the all-zero word of a stamp not kept among them), gives
// 1 January 1980; a day past the end of its month gives the month's last day.
std::int32_t dayOfDateWord(std::uint16_t word);
// The second of the day of a time word: its hour, minute and second, modulo a day.
std::int32_t secondOfTimeWord(std::uint16_t word);

}  // namespace morva

#endif  // MORVA_VALUES_DATE_WORDS_H_
