// Entries made from search records with chosen names, sizes and stamps, for tests
// of the list and the reports that need no files on disk.
#ifndef MORVA_TESTS_SUPPORT_ENTRIES_H_
#define MORVA_TESTS_SUPPORT_ENTRIES_H_

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "files/file_entry.h"
#include "list/file_list.h"

namespace morva::testing {

struct When {
  int year = 1980;
  unsigned month = 1;
  unsigned day = 1;
  unsigned hour = 0;
  unsigned minute = 0;
  unsigned second = 0;
};

struct EntryFields {
  std::string fullName;  // "DIR\NAME" or "NAME"
  std::uint64_t size = 0;
  When lastWrite{};
  When lastAccess{};
  When creation{};
};

FileEntry entryOf(const EntryFields& fields);
FileList listOf(std::initializer_list<EntryFields> fields);
std::vector<std::string> fullNamesOf(const FileList& list);

}  // namespace morva::testing

#endif  // MORVA_TESTS_SUPPORT_ENTRIES_H_
