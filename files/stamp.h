// Date, TimeOfDay and Stamp: the date-time values of a file entry, and their text.
// A pattern is copied character by character except for the directives "%Y" (year,
// four digits), "%y" (year within its century), "%m", "%d" (month, day), "%H",
// "%M", "%S" (hour 00 to 23, minute, second), each two digits with leading zeros.
// A Date knows only the date directives and a TimeOfDay only the time ones.
#ifndef MORVA_FILES_STAMP_H_
#define MORVA_FILES_STAMP_H_

#include <array>
#include <compare>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "values/istring.h"

namespace morva {

// "00" to "99", for writing two digits at once.
inline constexpr auto kTwoDigits = [] {
  std::array<char, 200> digits{};
  for (unsigned i = 0; i < 100; ++i) {
    digits[2 * i] = static_cast<char>('0' + i / 10);
    digits[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return digits;
}();

// Writes value modulo 100 as two digits at out; gives the end.
inline char* writeTwoDigits(char* out, unsigned value) {
  std::memcpy(out, &kTwoDigits[2 * (value % 100)], 2);
  return out + 2;
}

class Date {
 public:
  // 1 January 1970.
  Date() = default;
  // REQUIRES: 1 <= dayOfYear <= days of year.
  static Date fromYearDay(std::int32_t year, unsigned dayOfYear);
  // REQUIRES: a valid calendar date.
  static Date fromMonthDayYear(unsigned month, unsigned day, std::int32_t year);
  static Date fromDayNumber(std::int32_t dayNumber) { return Date(dayNumber); }

  std::int32_t year() const;
  unsigned month() const;
  unsigned day() const;
  // Days since 1970-01-01.
  std::int32_t dayNumber() const { return dayNumber_; }

  IString text(std::string_view pattern) const;
  // Writes the text of pattern at out and returns its end. REQUIRES: room for
  // twice the pattern's length.
  char* writeText(char* out, std::string_view pattern) const;

  friend auto operator<=>(const Date&, const Date&) = default;

 private:
  explicit Date(std::int32_t dayNumber) : dayNumber_(dayNumber) {}
  std::int32_t dayNumber_ = 0;
};

class TimeOfDay {
 public:
  TimeOfDay() = default;
  // REQUIRES: seconds >= 0; the value is seconds modulo 86400.
  explicit TimeOfDay(std::int64_t seconds) : seconds_(static_cast<std::int32_t>(seconds % 86400)) {}

  std::int32_t seconds() const { return seconds_; }
  unsigned hour() const { return static_cast<unsigned>(seconds_) / 3600; }
  unsigned minute() const { return static_cast<unsigned>(seconds_) % 3600 / 60; }
  unsigned second() const { return static_cast<unsigned>(seconds_) % 60; }

  IString text(std::string_view pattern) const;
  // As Date::writeText.
  char* writeText(char* out, std::string_view pattern) const;

  friend auto operator<=>(const TimeOfDay&, const TimeOfDay&) = default;

 private:
  std::int32_t seconds_ = 0;
};

struct Stamp {
  Date date;
  TimeOfDay time;

  static constexpr std::size_t kKeyLength = 14;
  // The stamp key: "%Y%m%d" then "%H%M%S", fourteen digits that compare as texts
  // in the order of time.
  IString key() const;
  // Writes the fourteen digits of the key at out.
  void writeKey(char* out) const;
  // A number that orders stamps as their keys do.
  std::int64_t order() const { return std::int64_t{date.dayNumber()} * 86400 + time.seconds(); }

  friend auto operator<=>(const Stamp&, const Stamp&) = default;
};

}  // namespace morva

#endif  // MORVA_FILES_STAMP_H_
