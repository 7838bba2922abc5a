/*
 * Builds list entries without any file on disk. entryOf fills a search record from EntryFields and
 * pairs it with the directory part of the full name. listOf appends such entries in the order
 * given, and fullNamesOf reads the full names back for comparison.
 */
#include "tests/support/entries.h"

#include <cstdio>

namespace morva::testing {

namespace {

// Packs a stamp into the FDATE/FTIME bit fields. The date holds the day in bits 0-4, the month
// from bit 5 and the years since 1980 from bit 9; the time holds second/2, the minute from bit 5
// and the hour from bit 11. Example: 1995-03-07 gives 7 | 96 | 7680 = 7783.
void pack(const When& when, FDATE& date, FTIME& time) {
  date.word = static_cast<std::uint16_t>(when.day | when.month << 5 |
                                         static_cast<unsigned>(when.year - 1980) << 9);
  time.word = static_cast<std::uint16_t>(when.second / 2 | when.minute << 5 | when.hour << 11);
}

}  // namespace

FileEntry entryOf(const EntryFields& fields) {
  FILEFINDBUF4 record;
  const std::size_t cut = fields.fullName.rfind('\\');
  const std::string name =
      cut == std::string::npos ? fields.fullName : fields.fullName.substr(cut + 1);
  const std::string directory = cut == std::string::npos ? "" : fields.fullName.substr(0, cut);
  std::snprintf(record.achName, sizeof record.achName, "%s", name.c_str());
  record.cchName = static_cast<std::uint8_t>(name.size());
  record.cbFile = fields.size;
  pack(fields.lastWrite, record.fdateLastWrite, record.ftimeLastWrite);
  pack(fields.lastAccess, record.fdateLastAccess, record.ftimeLastAccess);
  pack(fields.creation, record.fdateCreation, record.ftimeCreation);
  // A name whose only backslash is in front, such as "\NAME", has an empty directory part and gets
  // "\" as its directory; a name with no backslash gets an empty one.
  return FileEntry(
      record, IString(directory.empty() && cut != std::string::npos ? "\\" : directory.c_str()));
}

FileList listOf(std::initializer_list<EntryFields> fields) {
  FileList list;
  for (const EntryFields& fields : fields)
    list.append(entryOf(fields));
  return list;
}

std::vector<std::string> fullNamesOf(const FileList& list) {
  std::vector<std::string> names;
  for (const FileEntry& entry : list)
    names.push_back(entry.fullName().str());
  return names;
}

}  // namespace morva::testing
