// The host's clock and local time (the TZ environment variable and the zone files
// the C library reads for it, once), and a moment packed into the date and time
// words of its local time (values/date_words.h).
#ifndef MORVA_HOST_LOCAL_TIME_H_
#define MORVA_HOST_LOCAL_TIME_H_

#include <array>
#include <climits>
#include <cstdint>

#include "values/date_words.h"

namespace morva {

struct LocalTime {
  std::int32_t year;
  unsigned month;      // 1 to 12
  unsigned day;        // 1 to 31
  unsigned dayOfYear;  // 1 to 366
  unsigned hour;
  unsigned minute;
  unsigned second;
};

// The local time of a moment given in seconds since 1970-01-01 00:00:00 UTC, in
// the zone the TZ environment variable names when the first moment is converted.
LocalTime localTimeOf(std::int64_t seconds);
// The local time now.
LocalTime presentLocalTime();
// The local time of a moment as seconds since 1970-01-01 00:00:00 local time.
std::int64_t localSecondsOf(std::int64_t seconds);

// The moment's local time packed into words (packLocalSeconds): local times before
// 1980-01-01 00:00:00 pack as that moment, those after 2107-12-31 23:59:58 as that.
PackedStamp packLocalTime(std::int64_t seconds);

// The local time of the zone that TZ names when it is made, as localtime_r gives
// it, but cheaper. The offset of local time from UTC changes only at a zone's
// transitions, a few times a year at most, so it is kept per day of UTC: a day
// whose first and last second have the same offset uses it throughout; a day
// holding a transition asks the C library for each moment. Listings convert three
// stamps per file, spread over decades; asking localtime_r for each would cost
// more than the listing. Most hosts keep one offset for ever (UTC above all): a
// zone whose offset is the same at every week from 1900 to 2110 is taken as such
// and needs no table. Serves one thread.
class LocalZone {
 public:
  LocalZone();
  LocalTime localTimeOf(std::int64_t seconds);
  // Moments beyond a few ten thousand years either way count as those.
  std::int64_t localSecondsOf(std::int64_t seconds) {
    constexpr std::int64_t kFarthest = std::int64_t{1} << 40;
    seconds = seconds < -kFarthest ? -kFarthest : seconds > kFarthest ? kFarthest : seconds;
    return seconds + offsetAt(seconds);
  }
  // As packLocalTime.
  PackedStamp pack(std::int64_t seconds);
  // Whether the zone keeps one offset throughout (then no table is used).
  bool fixed() const { return fixed_; }

 private:
  static constexpr std::int64_t kFrom = -2208988800;  // 1900-01-01
  static constexpr std::int64_t kUntil = 4449513600;  // 2111-01-01
  static constexpr std::int32_t kEmpty = INT32_MIN;
  static constexpr std::int32_t kMixed = INT32_MIN;
  // Eight bytes, so that the table of some forty years stays small in the cache.
  struct Slot {
    std::int32_t day = kEmpty;
    std::int32_t offset = 0;
  };

  static std::int64_t offsetFromLibrary(std::int64_t seconds);
  std::int64_t offsetAt(std::int64_t seconds);

  bool fixed_ = false;
  std::int32_t fixedOffset_ = 0;
  std::array<Slot, 16384> slots_{};
};

}  // namespace morva

#endif  // MORVA_HOST_LOCAL_TIME_H_
