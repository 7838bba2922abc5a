/*
 * Converts local times to and from the packed date and time words through two tables built at
 * compile time with the calendar functions. kDateWords gives the date word of each day from
 * 1980-01-01 on, and kMonthStarts gives the day number of the first of each month, so a date word
 * decodes with one lookup and an addition. Packing clamps the time into the range the tables cover
 * before it indexes them. Decoding maps a malformed word to a valid day.
 */
#include "values/date_words.h"

#include <algorithm>
#include <array>

#include "values/calendar.h"

namespace morva {

namespace {

constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kFirstDay = daysFromCivil(1980, 1, 1);
constexpr std::int64_t kEarliest = kFirstDay * kDay;
constexpr std::int64_t kLatest = daysFromCivil(2107, 12, 31) * kDay + 86398;

// The date word of every day a word can hold.
constexpr std::size_t kDays =
    static_cast<std::size_t>(daysFromCivil(2108, 1, 1) - daysFromCivil(1980, 1, 1));
constexpr auto kDateWords = [] {
  std::array<std::uint16_t, kDays> words{};
  for (std::size_t i = 0; i < words.size(); ++i) {
    const CivilDate date = civilFromDays(kFirstDay + static_cast<std::int64_t>(i));
    words[i] = static_cast<std::uint16_t>(date.day | date.month << 5 |
                                          static_cast<unsigned>(date.year - 1980) << 9);
  }
  return words;
}();

// The day of the first of each month of the 128 years a word can hold.
constexpr auto kMonthStarts = [] {
  std::array<std::array<std::int32_t, 12>, 128> starts{};
  for (unsigned year = 0; year < starts.size(); ++year) {
    for (unsigned month = 1; month <= 12; ++month) {
      starts[year][month - 1] = static_cast<std::int32_t>(daysFromCivil(1980 + year, month, 1));
    }
  }
  return starts;
}();

}  // namespace

PackedStamp packLocalSeconds(std::int64_t local) {
  // The clamp keeps the day index inside kDateWords; INT64_MIN packs as kEarliest.
  local = std::clamp(local, kEarliest, kLatest);
  // local is positive after the clamp, so this division rounds down to the whole day.
  const std::int64_t days = local / kDay;
  const auto second = static_cast<unsigned>(local - days * kDay);
  PackedStamp packed;
  packed.date = kDateWords[static_cast<std::size_t>(days - kFirstDay)];
  // For 23:59:58, the second 86398 gives 58 / 2 = 29, 59 << 5 = 1888 and 23 << 11 = 47104, summing
  // to 49021; an odd second loses its last bit.
  packed.time =
      static_cast<std::uint16_t>(second % 60 / 2 | second % 3600 / 60 << 5 | second / 3600 << 11);
  return packed;
}

std::int32_t dayOfDateWord(std::uint16_t word) {
  const unsigned day = word & 0x1Fu;
  const unsigned month = (word >> 5) & 0x0Fu;
  const unsigned year = word >> 9;
  // The all-zero word has month 0, so it falls here and decodes as 1980-01-01.
  if (month == 0 || month > 12 || day == 0) return kMonthStarts[0][0];
  const unsigned last = daysInMonth(1980 + year, month);
  // The day is capped at the month's length, so 31 February 1997 decodes as the 28th.
  return kMonthStarts[year][month - 1] + static_cast<std::int32_t>(std::min(day, last)) - 1;
}

std::int32_t secondOfTimeWord(std::uint16_t word) {
  const auto seconds = static_cast<std::int32_t>((word >> 11) * 3600 + ((word >> 5) & 0x3Fu) * 60 +
                                                 2 * (word & 0x1Fu));
  // The fields allow an hour up to 31, a minute up to 63 and 62 seconds; 0xFFFF gives 115442,
  // which wraps to 29042.
  return seconds % 86400;
}

}  // namespace morva
