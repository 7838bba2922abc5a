// Entries with chosen names, sizes and stamps for the fuzz targets of the list.
#ifndef MORVA_FUZZ_FUZZ_ENTRIES_H_
#define MORVA_FUZZ_FUZZ_ENTRIES_H_

#include <cstdint>
#include <cstdio>

#include "files/file_entry.h"
#include "list/file_list.h"

namespace morva::fuzzing {

// Builds a find record from raw date and time words and makes an entry of it in the given
// directory. snprintf cuts the name to fit the record's field. The access and creation times are
// the last write time multiplied by 7 and by 13, wrapping at 16 bits, so the three times usually
// differ.
inline FileEntry entryOf(const char* directory, const char* name, std::uint64_t size,
                         std::uint16_t lastWrite, std::uint16_t lastAccess, std::uint16_t creation,
                         std::uint16_t time) {
  FILEFINDBUF4 record;
  std::snprintf(record.achName, sizeof record.achName, "%s", name);
  record.cbFile = size;
  record.fdateLastWrite.word = lastWrite;
  record.fdateLastAccess.word = lastAccess;
  record.fdateCreation.word = creation;
  record.ftimeLastWrite.word = time;
  record.ftimeLastAccess.word = static_cast<std::uint16_t>(time * 7);
  record.ftimeCreation.word = static_cast<std::uint16_t>(time * 13);
  return FileEntry(record, directory);
}

}  // namespace morva::fuzzing

#endif  // MORVA_FUZZ_FUZZ_ENTRIES_H_
