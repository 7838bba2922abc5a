#include "files/file_entry.h"

#include <algorithm>
#include <cstring>

#include "values/calendar.h"
#include "values/local_time.h"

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
  return !(directory.size() >= 2 && (directory[1] == ':' || directory.substr(0, 2) == "\\\\")) &&
         directory.find("://") == std::string_view::npos &&
         name.find("://") == std::string_view::npos && name.find('\\') == std::string_view::npos;
}

}  // namespace

Date dateOf(FDATE word) {
  const unsigned month = word.month();
  const unsigned day = word.day();
  const auto year = static_cast<std::int32_t>(1980 + word.year());
  if (month == 0 || month > 12 || day == 0) return Date::fromMonthDayYear(1, 1, 1980);
  return Date::fromMonthDayYear(month, std::min(day, daysInMonth(year, month)), year);
}

TimeOfDay timeOf(FTIME word) {
  return TimeOfDay(word.hours() * 3600 + word.minutes() * 60 + 2 * word.twosecs());
}

FileEntry::FileEntry() : creation_(presentStamp()), lastAccess_(creation_), lastWrite_(creation_) {}

FileEntry::FileEntry(const IString& name) : FileEntry() {
  parseName(name);
  if (!name_.contains('*') && !name_.contains('?')) refresh();
}

// Every stamp comes from the record, so the present moment is never read here.
FileEntry::FileEntry(const FILEFINDBUF4& record, const IString& directory) {
  applySearchRecord(record);
  exists_ = true;
  if (!directory.empty()) {
    if (isPlainDirectory(directory.view(), name_.view())) {
      // What parsing directory "\" name gives, without building that text for
      // every file of a large tree.
      directory_ = directory;
    } else {
      parseName(directory + "\\" + name_);
    }
  }
  setIdentity(record.identity);
  origin_ = record.origin;
}

void FileEntry::setIdentity(const FileIdentity& identity) {
  device_ = static_cast<std::uint32_t>(identity.device);
  inode_ = identity.inode;
  birth_ = identity.birth;
}

FileEntry FileEntry::inTree(const FILEFINDBUF4& record) {
  FileEntry entry(record, IString());
  entry.inTree_ = entry.origin_ ? true : false;
  return entry;
}

IString FileEntry::directory() const {
  return inTree_ ? IString(directoryText(*origin_)) : directory_;
}

void FileEntry::applySearchRecord(const FILEFINDBUF4& record) {
  const std::string_view found(record.achName, strnlen(record.achName, sizeof record.achName));
  if (name_.view() != found) name_ = IString(found);
  creation_ = Stamp{dateOf(record.fdateCreation), timeOf(record.ftimeCreation)};
  lastAccess_ = Stamp{dateOf(record.fdateLastAccess), timeOf(record.ftimeLastAccess)};
  lastWrite_ = Stamp{dateOf(record.fdateLastWrite), timeOf(record.ftimeLastWrite)};
  size_ = record.cbFile;
  attributes_ = record.attrFile;
  allocatedSize_ = record.cbFileAlloc;
}

void FileEntry::refresh() {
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
  setIdentity(record.identity);
  origin_ = record.origin;
}

}  // namespace morva
