/*
 * Checks the local-time helpers against fixed cases, and checks LocalZone against localtime_r in
 * each zone. The packing cases go through packLocalTime and the breakdown through localTimeOf. The
 * zone test sets TZ before it builds each LocalZone, so setenv has to come before construction,
 * and it puts TZ back at the end.
 */
#include "host/local_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include <unistd.h>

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
  // The date words follow the layout the 2000 case spells out: year since 1980 shifted by 9, month
  // by 5, then day. So 1997-03-15 is 17<<9 | 3<<5 | 15 = 8815, and 1980-01-01 is 1<<5 | 1 = 33,
  // the word every earlier moment clamps to.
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
    EXPECT_EQ(packed.date, c.date) << c.moment;
    EXPECT_EQ(packed.time, c.time) << c.moment;
  }
}

TEST(LocalTimeTest, BreaksDownAMoment) {
  const LocalTime t = localTimeOf(utcSeconds(2024, 12, 31, 23, 59, 30));
  EXPECT_EQ(t.year, 2024);
  EXPECT_EQ(t.month, 12u);
  EXPECT_EQ(t.day, 31u);
  EXPECT_EQ(t.dayOfYear, 366u);
  // 23:59:30 is 23*3600 + 59*60 + 30 = 86370 seconds into the day.
  EXPECT_EQ(t.hour * 3600 + t.minute * 60 + t.second, 86370u);
}

// The per-day offset table, and the zone of one offset, against the C library for
// zones with odd offsets and rules, at three moments of every day from 1980 to
// 2107 and every ten minutes of each day on which the offset changes.
TEST(LocalZoneTest, AgreesWithTheLibraryInZonesOfEveryKind) {
  struct Zone {
    const char* name;
    bool fixed;
  };
  const Zone zones[] = {
      {"Europe/Berlin", false},    {"Australia/Lord_Howe", false},
      {"Asia/Kolkata", false},     {"America/Sao_Paulo", false},
      {"America/St_Johns", false}, {"Asia/Kathmandu", false},
      {"Pacific/Chatham", false},  {"UTC", true},
      {"Etc/GMT-14", true},
  };
  const char* previous = std::getenv("TZ");
  const std::string restore = previous ? previous : "";
  for (const Zone& zone : zones) {
    if (const std::string path = std::string("/usr/share/zoneinfo/") + zone.name;
        ::access(path.c_str(), R_OK) != 0) {
      // GTEST_SKIP ends the whole test here, not just this zone.
      GTEST_SKIP() << "no time-zone data for " << zone.name;
    }
    ::setenv("TZ", zone.name, 1);
    // Built after setenv so that it takes the zone just named.
    LocalZone local;
    EXPECT_EQ(local.fixed(), zone.fixed) << zone.name;
    std::size_t mismatches = 0;
    std::int64_t lastOffset = INT64_MIN;
    auto check = [&](std::int64_t moment) {
      const std::time_t t = static_cast<std::time_t>(moment);
      std::tm expected{};
      localtime_r(&t, &expected);
      const LocalTime got = local.localTimeOf(moment);
      if (got.year != expected.tm_year + 1900 || got.month != unsigned(expected.tm_mon + 1) ||
          got.day != unsigned(expected.tm_mday) || got.hour != unsigned(expected.tm_hour) ||
          got.minute != unsigned(expected.tm_min) || got.second != unsigned(expected.tm_sec) ||
          got.dayOfYear != unsigned(expected.tm_yday + 1)) {
        // Every mismatch is counted, but only the first three are reported, so one wrong zone does
        // not flood the output.
        if (++mismatches <= 3) ADD_FAILURE() << zone.name << " at " << moment;
      }
      // The library's offset, which the day loop compares from one midnight to the next to find
      // days that hold a transition.
      return expected.tm_gmtoff;
    };
    for (std::int64_t day = utcSeconds(1980, 1, 1) / 86400; day <= utcSeconds(2107, 12, 31) / 86400;
         ++day) {
      const std::int64_t midnight = day * 86400;
      const std::int64_t offset = check(midnight);
      // A second of the day that shifts from day to day, so that over the years many times of day
      // are sampled, not only the ends.
      check(midnight + (day * 7919) % 86400);
      check(midnight + 86399);
      // The offset at this midnight differs from the previous midnight's only when a transition
      // fell in the day just ended.
      if (lastOffset != INT64_MIN && offset != lastOffset) {
        // The offset changed during the day before: every ten minutes of that day.
        for (std::int64_t moment = midnight - 86400; moment < midnight; moment += 600)
          check(moment);
      }
      lastOffset = offset;
    }
    EXPECT_EQ(mismatches, 0u) << zone.name;
  }
  if (previous) {
    ::setenv("TZ", restore.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  // tzset makes the C library read the restored TZ again for the tests that follow.
  tzset();
}

}  // namespace
}  // namespace morva
