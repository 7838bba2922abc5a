/*
 * Builds and keeps the FileEntry record from a name, a directory-search record with its directory,
 * or a tree search's FoundFile, and found() gives that FoundFile back. Stamps are packed into
 * 32-bit counts of seconds since 1980. A stamp outside 1980 to 2107 is clamped into that range,
 * and its true value is kept in the rare part, flagged in outOfRange_. The link union holds the
 * origin inline or a pointer to the rare part, as hasRare_ says, and copies, moves and the
 * destructor keep that pairing through takeLink() and releaseLink().
 */
#include "files/file_entry.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>

#include "host/local_time.h"
#include "values/calendar.h"
#include "values/date_words.h"

namespace morva {

namespace {

Stamp presentStamp() {
  const LocalTime now = presentLocalTime();
  return Stamp{Date::fromYearDay(now.year, now.dayOfYear),
               TimeOfDay(now.hour * 3600 + now.minute * 60 + now.second)};
}

// A directory text that a parse of text "\" name would leave whole as the
// directory, with the name as the name: a plain local directory.
bool isPlainDirectory(std::string_view directory, std::string_view name) {
  // A drive ("C:"), a network prefix, or "://" would make the parse split the joined text
  // differently. So would a backslash in the name, which would move part of the name into the
  // directory.
  return !(directory.size() >= 2 && (directory[1] == ':' || directory.substr(0, 2) == "\\\\")) &&
         directory.find("://") == std::string_view::npos &&
         name.find("://") == std::string_view::npos && name.find('\\') == std::string_view::npos;
}

}  // namespace

Date dateOf(FDATE word) {
  return Date::fromDayNumber(dayOfDateWord(word.word));
}

TimeOfDay timeOf(FTIME word) {
  return TimeOfDay(secondOfTimeWord(word.word));
}

// A gathered listing holds a million of these.
static_assert(sizeof(void*) != 8 || sizeof(FileEntry) == 64);

// The stamps an entry keeps count seconds from here.
constexpr std::int32_t kDay1980 = 3652;  // 1980-01-01, in days since 1970-01-01
// 3652 days, which is 315532800 seconds, because 1970 to 1980 holds ten years and two leap days.
constexpr std::int64_t kSecond1980 = std::int64_t{kDay1980} * 86400;
// 2107-12-31 23:59:58, the last moment the packed words hold.
constexpr std::int64_t kLastPackable = daysFromCivil(2108, 1, 1) * 86400 - 2 - kSecond1980;
// About 4.04 billion seconds, so every packable moment fits the uint32_t fields.
static_assert(kLastPackable < std::int64_t{0xFFFFFFFF});

// A part of a block counts as a block; beyond 2 TiB the count stays at its most.
std::uint32_t blocksOf(std::uint64_t bytes) {
  // Rounds up: 513 bytes give 2 blocks and 0 bytes none. The min is taken before the cast, so a
  // larger size saturates instead of wrapping.
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(bytes / 512 + (bytes % 512 != 0), 0xFFFFFFFF));
}

std::uint32_t FileEntry::packStamp(const Stamp& stamp) {
  const std::int64_t seconds = stamp.order() - std::int64_t{kDay1980} * 86400;
  // Clamps instead of wrapping: a 1975 stamp gives 0, which reads back as 1 January 1980. No
  // rounding happens here, so the present moment keeps an odd second.
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(seconds, 0, kLastPackable));
}

Stamp FileEntry::unpackStamp(std::uint32_t seconds) {
  // 86401 gives 2 January 1980, 00:00:01.
  return Stamp{Date::fromDayNumber(kDay1980 + static_cast<std::int32_t>(seconds / 86400)),
               TimeOfDay(seconds % 86400)};
}

FileEntry::FileEntry() {
  // One reading of the clock, so a new entry's three stamps are equal.
  creation_ = packStamp(presentStamp());
  lastAccess_ = creation_;
  lastWrite_ = creation_;
}

FileEntry::FileEntry(const IString& name) : FileEntry() {
  parseName(name);
  // Tested on the name part after the parse, so a wildcard in the directory still leads to a
  // lookup.
  if (name_.view().find_first_of("*?") == std::string_view::npos) refresh();
}

// Every stamp comes from the record, so the present moment is never read here.
FileEntry::FileEntry(const FILEFINDBUF4& record, const IString& directory) {
  applySearchRecord(record);
  exists_ = true;
  if (!directory.empty()) {
    // Copied out of name_, which parseName clears before setting the name again.
    const IString name(name_.view());
    if (isPlainDirectory(directory.view(), name.view())) {
      // What parsing directory "\" name gives, without building that text for
      // every file of a large tree.
      setDirectory(directory);
    } else {
      parseName(directory + "\\" + name);
    }
  }
  // Set after the parse, because parseName forgets the identity and the origin.
  identity_ = record.identity;
  originRef() = record.origin;
}

FileEntry::FileEntry(const FileEntry& other) : FileEntryValues(other), name_(other.name_) {
  if (hasRare_) {
    // A deep copy: the two entries never share a rare part.
    link_.rare = new Rare(*other.link_.rare);
  } else {
    new (&link_.origin) OriginRef(other.link_.origin);
  }
}

FileEntry::FileEntry(FileEntry&& other) noexcept
    : FileEntryValues(other), name_(std::move(other.name_)) {
  takeLink(other);
}

FileEntry& FileEntry::operator=(const FileEntry& other) {
  // Goes through a temporary, so a throwing copy of the rare part leaves this entry as it was.
  if (this != &other) *this = FileEntry(other);
  return *this;
}

FileEntry& FileEntry::operator=(FileEntry&& other) noexcept {
  if (this == &other) return *this;
  // Must come before the values are taken, since it reads this entry's own hasRare_. Afterwards
  // hasRare_ is other's, which takeLink relies on.
  releaseLink();
  static_cast<FileEntryValues&>(*this) = other;
  name_ = std::move(other.name_);
  takeLink(other);
  return *this;
}

FileEntry::~FileEntry() {
  releaseLink();
}

void FileEntry::takeLink(FileEntry& other) noexcept {
  // A rare part is taken by pointer, and other is left with an empty inline origin, so its
  // destructor deletes nothing twice.
  if (hasRare_) {
    link_.rare = other.link_.rare;
    other.hasRare_ = false;
    new (&other.link_.origin) OriginRef();
  } else {
    new (&link_.origin) OriginRef(std::move(other.link_.origin));
  }
}

// Leaves the link holding nothing, neither an origin nor a rare part.
void FileEntry::releaseLink() {
  if (hasRare_) {
    delete link_.rare;
    hasRare_ = false;
  } else {
    link_.origin.~OriginRef();
  }
}

FileEntry::Rare& FileEntry::rare() {
  if (!hasRare_) {
    // Made first, so a failed allocation changes nothing. The origin is moved out before the
    // inline one is destroyed, because the pointer takes its storage.
    auto made = std::make_unique<Rare>();
    made->origin = std::move(link_.origin);
    link_.origin.~OriginRef();
    link_.rare = made.release();
    hasRare_ = true;
  }
  return *link_.rare;
}

FileEntry FileEntry::inTree(const FoundFile& found) {
  FileEntry entry;
  entry.name_ = CompactText(found.name);
  entry.exists_ = true;
  entry.attributes_ = static_cast<std::uint8_t>(found.attributes);
  entry.size_ = found.size;
  entry.allocatedBlocks_ = blocksOf(found.allocated);
  entry.identity_ = found.identity;
  entry.originRef() = found.origin;
  // Without an origin there is no tree to spell the directory from, so directory() falls back on
  // the stored directory, which is empty.
  entry.inTree_ = entry.origin() ? true : false;
  entry.setStamp(StampOf::lastWrite, found.lastWrite);
  entry.setStamp(StampOf::lastAccess, found.lastAccess);
  // A file system that keeps no birth time: the all-zero words' 1 January 1980.
  entry.setStamp(StampOf::creation, found.hasCreation ? found.creation : kSecond1980);
  return entry;
}

FoundFile FileEntry::found() const {
  return FoundFile{name_.view(),
                   attributes_,
                   size_,
                   allocatedSize(),
                   localSeconds(StampOf::lastWrite),
                   localSeconds(StampOf::lastAccess),
                   localSeconds(StampOf::creation),
                   true,
                   identity_,
                   origin()};
}

std::int64_t FileEntry::localSeconds(StampOf which) const {
  const auto index = static_cast<std::size_t>(which);
  // kept 0 reads back as kSecond1980, which is 1 January 1980 00:00:00.
  if ((outOfRange_ >> index & 1u) != 0) return link_.rare->trueStamps[index];
  const std::uint32_t kept = which == StampOf::creation     ? creation_
                             : which == StampOf::lastAccess ? lastAccess_
                                                            : lastWrite_;
  return kSecond1980 + kept;
}

void FileEntry::setStamp(StampOf which, std::int64_t localSeconds) {
  const std::int64_t since1980 = localSeconds - kSecond1980;
  std::uint32_t& kept = which == StampOf::creation     ? creation_
                        : which == StampOf::lastAccess ? lastAccess_
                                                       : lastWrite_;
  const auto bit = static_cast<std::uint8_t>(1u << static_cast<unsigned>(which));
  if (since1980 >= 0 && since1980 <= kLastPackable) {
    // As the packed words hold it: to the even second.
    kept = static_cast<std::uint32_t>(since1980 & ~std::int64_t{1});
    outOfRange_ &= static_cast<std::uint8_t>(~bit);
    return;
  }
  // The packed field takes the nearer end, as packStamp would. rare() may allocate the rare part
  // to hold the exact seconds.
  kept = since1980 < 0 ? 0 : static_cast<std::uint32_t>(kLastPackable);
  rare().trueStamps[static_cast<std::size_t>(which)] = localSeconds;
  outOfRange_ |= bit;
}

Stamp FileEntry::trueStamp(StampOf which) const {
  const auto index = static_cast<std::size_t>(which);
  if ((outOfRange_ >> index & 1u) == 0) {
    return unpackStamp(which == StampOf::creation     ? creation_
                       : which == StampOf::lastAccess ? lastAccess_
                                                      : lastWrite_);
  }
  // Years 0 to 9999, as four digits of a key can show them.
  constexpr std::int64_t kFirst = daysFromCivil(0, 1, 1) * 86400;
  constexpr std::int64_t kLast = daysFromCivil(10000, 1, 1) * 86400 - 1;
  const std::int64_t seconds = std::clamp(link_.rare->trueStamps[index], kFirst, kLast);
  // Floor division for times before 1970: -1 gives day -1 and time 86399, which is 31 December
  // 1969 23:59:59.
  const std::int64_t day = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
  return Stamp{Date::fromDayNumber(static_cast<std::int32_t>(day)),
               TimeOfDay(seconds - day * 86400)};
}

IString FileEntry::directory() const {
  return inTree_ ? IString(directoryText(*origin())) : storedDirectory();
}

void FileEntry::setDirectory(IString directory) {
  // With no rare part yet, an empty directory allocates none. With one, the empty text clears the
  // earlier directory.
  if (hasRare_ || !directory.empty()) rare().directory = std::move(directory);
}

void FileEntry::setStamps(const FILEFINDBUF4& record) {
  // Every stamp packed from record words lies in the packable range, so no flag from earlier
  // stays.
  outOfRange_ = 0;
  creation_ = packStamp(Stamp{dateOf(record.fdateCreation), timeOf(record.ftimeCreation)});
  lastAccess_ = packStamp(Stamp{dateOf(record.fdateLastAccess), timeOf(record.ftimeLastAccess)});
  lastWrite_ = packStamp(Stamp{dateOf(record.fdateLastWrite), timeOf(record.ftimeLastWrite)});
}

void FileEntry::applySearchRecord(const FILEFINDBUF4& record) {
  const std::string_view found(record.achName, strnlen(record.achName, sizeof record.achName));
  // Rebuilt only when the text differs.
  if (name_.view() != found) name_ = CompactText(found);
  setStamps(record);
  size_ = record.cbFile;
  attributes_ = static_cast<std::uint8_t>(record.attrFile);
  allocatedBlocks_ = blocksOf(record.cbFileAlloc);
}

void FileEntry::refresh() {
  // Zeroed first, so a failed or skipped lookup leaves size 0.
  size_ = 0;
  if (form_ != NameForm::local) return;
  FILEFINDBUF4 record;
  HDIR handle = HDIR_SYSTEM;
  ULONG count = 1;
  // The search stays open; the next search on the system handle ends it.
  if (!DosFindFirst(fullName(), handle, FILE_NORMAL, record, sizeof record, count, FIL_QUERYEASIZE)
           .ok()) {
    exists_ = false;
    return;
  }
  applySearchRecord(record);
  exists_ = true;
  identity_ = record.identity;
  originRef() = record.origin;
}

}  // namespace morva
