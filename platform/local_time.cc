#include "platform/local_time.h"

#include <array>
#include <ctime>

#include "platform/calendar.h"

namespace morva {

namespace {

// The offset of local time from UTC changes only at a zone's transitions, a few
// times a year at most, so it is kept per day of UTC: a day whose first and last
// second have the same offset uses it throughout; a day holding a transition asks
// the C library for each moment. Listings convert three stamps per file, spread
// over decades; asking localtime_r for each would cost more than the listing.
class OffsetCache {
 public:
  OffsetCache() { tzset(); }

  std::int64_t offsetAt(std::int64_t seconds) {
    const std::int64_t block = seconds >= 0 ? seconds / kBlock : (seconds - kBlock + 1) / kBlock;
    Slot& slot = slots_[static_cast<std::uint64_t>(block) % slots_.size()];
    if (!slot.filled || slot.block != block) {
      const std::int64_t first = offsetFromLibrary(block * kBlock);
      slot = Slot{block, static_cast<std::int32_t>(first),
                  first == offsetFromLibrary(block * kBlock + kBlock - 1), true};
    }
    return slot.uniform ? slot.offset : offsetFromLibrary(seconds);
  }

 private:
  static constexpr std::int64_t kBlock = 86400;
  struct Slot {
    std::int64_t block = 0;
    std::int32_t offset = 0;
    bool uniform = false;
    bool filled = false;
  };

  static std::int64_t offsetFromLibrary(std::int64_t seconds) {
    const auto moment = static_cast<std::time_t>(seconds);
    std::tm broken{};
    if (localtime_r(&moment, &broken) == nullptr) return 0;
    return broken.tm_gmtoff;
  }

  std::array<Slot, 16384> slots_{};
};

OffsetCache& offsetCache() {
  static OffsetCache cache;
  return cache;
}

constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kEarliest = daysFromCivil(1980, 1, 1) * kDay;
constexpr std::int64_t kLatest = daysFromCivil(2107, 12, 31) * kDay + 86398;

LocalTime fromLocalSeconds(std::int64_t local) {
  const std::int64_t days = local >= 0 ? local / kDay : (local - kDay + 1) / kDay;
  const auto secondOfDay = static_cast<unsigned>(local - days * kDay);
  const CivilDate date = civilFromDays(days);
  const auto dayOfYear = static_cast<unsigned>(days - daysFromCivil(date.year, 1, 1)) + 1;
  return LocalTime{date.year,       date.month,         date.day,
                   dayOfYear,       secondOfDay / 3600, secondOfDay % 3600 / 60,
                   secondOfDay % 60};
}

}  // namespace

LocalTime localTimeOf(std::int64_t seconds) {
  return fromLocalSeconds(seconds + offsetCache().offsetAt(seconds));
}

LocalTime presentLocalTime() {
  std::timespec now{};
  std::timespec_get(&now, TIME_UTC);
  return localTimeOf(now.tv_sec);
}

PackedStamp packLocalTime(std::int64_t seconds) {
  // Far outside the range every offset is smaller than the margin, and the clamp
  // keeps the arithmetic below from overflowing on absurd stamps.
  constexpr std::int64_t kMargin = 2 * kDay;
  if (seconds < kEarliest - kMargin) seconds = kEarliest - kMargin;
  if (seconds > kLatest + kMargin) seconds = kLatest + kMargin;
  std::int64_t local = seconds + offsetCache().offsetAt(seconds);
  if (local < kEarliest) local = kEarliest;
  if (local > kLatest) local = kLatest;
  const std::int64_t days = local >= 0 ? local / kDay : (local - kDay + 1) / kDay;
  const auto second = static_cast<unsigned>(local - days * kDay);
  const CivilDate date = civilFromDays(days);
  PackedStamp packed;
  packed.date.word = static_cast<std::uint16_t>(date.day | date.month << 5 |
                                                static_cast<unsigned>(date.year - 1980) << 9);
  packed.time.word =
      static_cast<std::uint16_t>(second % 60 / 2 | second % 3600 / 60 << 5 | second / 3600 << 11);
  return packed;
}

}  // namespace morva
