/*
 * Turns UTC seconds into local civil time and packed stamps through one LocalZone shared by the
 * process and built on first use. The zone asks the C library for offsets: when daylight is 0 and
 * weekly samples over kFrom..kUntil all agree, it uses that one offset there; otherwise it caches
 * an offset per day in slots, asking per second only on days whose offset changes.
 */
#include "host/local_time.h"

#include <algorithm>
#include <array>
#include <ctime>

#include "values/calendar.h"

namespace morva {

namespace {

constexpr std::int64_t kDay = 86400;

// The day (from 1970-01-01) that a count of seconds falls in, also before 1970.
constexpr std::int64_t dayOf(std::int64_t seconds) {
  // Floor division: -1 gives (-1 - 86400 + 1) / 86400 = -1, the day before 1970-01-01, where plain
  // division would give 0.
  return seconds >= 0 ? seconds / kDay : (seconds - kDay + 1) / kDay;
}

LocalZone& hostZone() {
  // The zone is read once, when the first stamp is converted.
  static LocalZone zone;
  return zone;
}

constexpr std::int64_t kEarliest = daysFromCivil(1980, 1, 1) * kDay;
constexpr std::int64_t kLatest = daysFromCivil(2107, 12, 31) * kDay + 86398;

LocalTime fromLocalSeconds(std::int64_t local) {
  const std::int64_t days = dayOf(local);
  const auto secondOfDay = static_cast<unsigned>(local - days * kDay);
  const CivilDate date = civilFromDays(days);
  const auto dayOfYear = static_cast<unsigned>(days - daysFromCivil(date.year, 1, 1)) + 1;
  return LocalTime{date.year,       date.month,         date.day,
                   dayOfYear,       secondOfDay / 3600, secondOfDay % 3600 / 60,
                   secondOfDay % 60};
}

}  // namespace

LocalZone::LocalZone() {
  tzset();
  fixed_ = daylight == 0;
  constexpr std::int64_t kWeek = 7 * kDay;
  const std::int64_t first = offsetFromLibrary(kFrom);
  for (std::int64_t moment = kFrom; fixed_ && moment <= kUntil; moment += kWeek) {
    fixed_ = offsetFromLibrary(moment) == first;
  }
  fixedOffset_ = static_cast<std::int32_t>(first);
}

std::int64_t LocalZone::offsetFromLibrary(std::int64_t seconds) {
  const auto moment = static_cast<std::time_t>(seconds);
  std::tm broken{};
  // A moment localtime_r cannot convert counts as offset 0.
  if (localtime_r(&moment, &broken) == nullptr) return 0;
  return broken.tm_gmtoff;
}

std::int64_t LocalZone::offsetAt(std::int64_t seconds) {
  if (fixed_ && seconds >= kFrom && seconds <= kUntil) return fixedOffset_;
  const std::int64_t day = dayOf(seconds);
  // Negative days wrap through the unsigned cast but still land in a valid slot; days sharing a
  // slot replace each other.
  Slot& slot = slots_[static_cast<std::uint64_t>(day) % slots_.size()];
  // The kEmpty test keeps a day numbered like the empty marker from being taken as cached.
  if (slot.day != day || day == kEmpty) {
    const std::int64_t first = offsetFromLibrary(day * kDay);
    // Equal offsets at the day's first and last second store one offset; otherwise kMixed sends
    // each call on that day to the library.
    const bool uniform = first == offsetFromLibrary(day * kDay + kDay - 1);
    slot =
        Slot{static_cast<std::int32_t>(day), uniform ? static_cast<std::int32_t>(first) : kMixed};
  }
  return slot.offset != kMixed ? slot.offset : offsetFromLibrary(seconds);
}

LocalTime LocalZone::localTimeOf(std::int64_t seconds) {
  return fromLocalSeconds(seconds + offsetAt(seconds));
}

LocalTime localTimeOf(std::int64_t seconds) {
  return hostZone().localTimeOf(seconds);
}

std::int64_t localSecondsOf(std::int64_t seconds) {
  return hostZone().localSecondsOf(seconds);
}

LocalTime presentLocalTime() {
  std::timespec now{};
  std::timespec_get(&now, TIME_UTC);
  return localTimeOf(now.tv_sec);
}

PackedStamp packLocalTime(std::int64_t seconds) {
  return hostZone().pack(seconds);
}

PackedStamp LocalZone::pack(std::int64_t seconds) {
  // Far outside the range every offset is smaller than the margin, and the clamp
  // keeps the arithmetic below from overflowing on absurd stamps.
  constexpr std::int64_t kMargin = 2 * kDay;
  seconds = std::clamp(seconds, kEarliest - kMargin, kLatest + kMargin);
  return packLocalSeconds(seconds + offsetAt(seconds));
}

}  // namespace morva
