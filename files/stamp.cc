/*
 * Implements the text of dates and times and the stamp key. A Date turns its day number into a
 * calendar date through civilFromDays, and back through daysFromCivil. The text writers of Date
 * and TimeOfDay share expand, which walks a pattern and passes each two-character directive to a
 * lambda for its own type. textOf sizes the buffer for text(), and Stamp's key runs the date
 * writer and then the time writer.
 */
#include "files/stamp.h"

#include "values/calendar.h"

namespace morva {

namespace {

// Expands the directives that directive() knows; copies every other character.
template <typename Directive>
char* expand(char* out, std::string_view pattern, Directive directive) {
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    // A "%" as the last character, or one before a directive the lambda does not know, is copied
    // as it stands. For example, "%Q" is written as "%Q".
    if (pattern[i] == '%' && i + 1 < pattern.size()) {
      if (char* end = directive(out, pattern[i + 1])) {
        out = end;
        ++i;
        continue;
      }
    }
    *out++ = pattern[i];
  }
  return out;
}

template <typename Value>
IString textOf(const Value& value, std::string_view pattern) {
  char small[64];
  std::string large;
  char* buffer = small;
  // Each character writes at most two: "%Y" writes four characters from two, and every other
  // directive writes two from two. So twice the pattern length is enough, and patterns of up to 32
  // characters fit in the small buffer.
  if (2 * pattern.size() > sizeof small) {
    large.resize(2 * pattern.size());
    buffer = large.data();
  }
  return IString(buffer, static_cast<std::size_t>(value.writeText(buffer, pattern) - buffer));
}

}  // namespace

Date Date::fromYearDay(std::int32_t year, unsigned dayOfYear) {
  // With daysFromCivil(1970, 1, 1) equal to 0, year 1970 and day 32 give day number 31, which is 1
  // February.
  return Date(static_cast<std::int32_t>(daysFromCivil(year, 1, 1) + dayOfYear - 1));
}

Date Date::fromMonthDayYear(unsigned month, unsigned day, std::int32_t year) {
  return Date(static_cast<std::int32_t>(daysFromCivil(year, month, day)));
}

std::int32_t Date::year() const {
  // Each accessor converts the whole day number again.
  return civilFromDays(dayNumber_).year;
}
unsigned Date::month() const {
  return civilFromDays(dayNumber_).month;
}
unsigned Date::day() const {
  return civilFromDays(dayNumber_).day;
}

char* Date::writeText(char* out, std::string_view pattern) const {
  const CivilDate date = civilFromDays(dayNumber_);
  const auto year = static_cast<unsigned>(date.year);
  return expand(out, pattern, [&](char* at, char directive) -> char* {
    switch (directive) {
      case 'Y':
        // The century and the year within it are written as two pairs: 2024 gives "20" and then
        // "24".
        return writeTwoDigits(writeTwoDigits(at, year / 100 % 100), year % 100);
      case 'y':
        return writeTwoDigits(at, year % 100);
      case 'm':
        return writeTwoDigits(at, date.month);
      case 'd':
        return writeTwoDigits(at, date.day);
      default:
        return nullptr;
    }
  });
}

IString Date::text(std::string_view pattern) const {
  return textOf(*this, pattern);
}

char* TimeOfDay::writeText(char* out, std::string_view pattern) const {
  return expand(out, pattern, [&](char* at, char directive) -> char* {
    switch (directive) {
      case 'H':
        return writeTwoDigits(at, hour());
      case 'M':
        return writeTwoDigits(at, minute());
      case 'S':
        return writeTwoDigits(at, second());
      default:
        return nullptr;
    }
  });
}

IString TimeOfDay::text(std::string_view pattern) const {
  return textOf(*this, pattern);
}

void Stamp::writeKey(char* out) const {
  // The date writes eight digits and returns their end, and the time writes six more there, which
  // makes kKeyLength. For example, 5 March 2024 at 07:08:09 gives "20240305070809".
  time.writeText(date.writeText(out, "%Y%m%d"), "%H%M%S");
}

IString Stamp::key() const {
  // The buffer holds no terminator; the length is passed to IString explicitly.
  char digits[kKeyLength];
  writeKey(digits);
  return IString(digits, kKeyLength);
}

}  // namespace morva
