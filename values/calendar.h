// Proleptic Gregorian calendar arithmetic on day numbers (days since 1970-01-01).
#ifndef MORVA_VALUES_CALENDAR_H_
#define MORVA_VALUES_CALENDAR_H_

#include <cstdint>

namespace morva {

// A date of the proleptic Gregorian calendar; daysFromCivil and civilFromDays convert it to and
// from a day number, and month and day keep the ranges noted beside them.
struct CivilDate {
  std::int32_t year;
  unsigned month;  // 1 to 12
  unsigned day;    // 1 to 31
};

constexpr bool isLeapYear(std::int64_t year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// The month must be 1 to 12, since kDays is indexed by month - 1; February has 29 days only when
// isLeapYear holds, so 1900 gives 28 (divisible by 100 but not 400) and 2000 gives 29.
constexpr unsigned daysInMonth(std::int64_t year, unsigned month) {
  constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// REQUIRES: 1 <= month <= 12, 1 <= day <= daysInMonth(year, month).
constexpr std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day) {
  // January and February count as the end of the previous year, so each year starts in March and
  // its leap day is its last day; 2000-02-29 is computed as day 365 of the year 1999.
  year -= month <= 2;
  // Floor division by 400 for negative years as well: the year -1 gives era (-1 - 399) / 400 = -1,
  // not 0.
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto yearOfEra = static_cast<unsigned>(year - era * 400);
  // Day of the year counted from 1 March: March gives (0 * 153 + 2) / 5 = 0 and April gives (153 +
  // 2) / 5 = 31.
  const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // 146097 is the number of days in 400 years; subtracting 719468 makes 1970-01-01 come out as day
  // 0.
  return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

constexpr CivilDate civilFromDays(std::int64_t days) {
  days += 719468;
  // The same floor division by 146097 as in daysFromCivil, so negative day numbers fall into the
  // era before.
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
  const unsigned yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const unsigned mp = (5 * dayOfYear + 2) / 153;
  const unsigned day = dayOfYear - (153 * mp + 2) / 5 + 1;
  const unsigned month = mp < 10 ? mp + 3 : mp - 9;
  // Adds back the year that daysFromCivil took from January and February.
  const std::int64_t year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2);
  return CivilDate{static_cast<std::int32_t>(year), month, day};
}

}  // namespace morva

#endif  // MORVA_VALUES_CALENDAR_H_
