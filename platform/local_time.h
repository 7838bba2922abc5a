// The host's clock and local time (the TZ environment variable, read once), and
// the packing of a moment into the FDATE and FTIME words of a search record.
#ifndef MORVA_PLATFORM_LOCAL_TIME_H_
#define MORVA_PLATFORM_LOCAL_TIME_H_

#include <cstdint>

#include "platform/file_services.h"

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

// The local time of a moment given in seconds since 1970-01-01 00:00:00 UTC.
LocalTime localTimeOf(std::int64_t seconds);
// The local time now.
LocalTime presentLocalTime();

struct PackedStamp {
  FDATE date;
  FTIME time;
};

// The moment's local time packed into words: date = day | month << 5 | (year -
// 1980) << 9, time = second / 2 | minute << 5 | hour << 11. Local times before
// 1980-01-01 00:00:00 pack as that moment, those after 2107-12-31 23:59:58 as that.
PackedStamp packLocalTime(std::int64_t seconds);

}  // namespace morva

#endif  // MORVA_PLATFORM_LOCAL_TIME_H_
