// The record of one object that the file services' directory search found,
// FILEFINDBUF4, with its packed date and time words and its attributes, and what
// this host adds to it: which object was found, and in which directory, so that a
// deletion can remove exactly that one. The walk of a tree hands the list a
// record of its own (search/tree_search.h: FoundFile), not this one.
#ifndef MORVA_SERVICES_SEARCH_RECORD_H_
#define MORVA_SERVICES_SEARCH_RECORD_H_

#include <cstdint>

#include "search/attributes.h"
#include "search/directory_tree.h"

namespace morva {

// A packed date: day in bits 0-4, month in bits 5-8, years since 1980 in 9-15
// (values/date_words.h).
struct FDATE {
  std::uint16_t word = 0;
  unsigned day() const { return word & 0x1F; }
  unsigned month() const { return (word >> 5) & 0x0F; }
  unsigned year() const { return word >> 9; }
};

// A packed time: two-second count in bits 0-4, minutes in 5-10, hours in 11-15.
struct FTIME {
  std::uint16_t word = 0;
  unsigned twosecs() const { return word & 0x1F; }
  unsigned minutes() const { return (word >> 5) & 0x3F; }
  unsigned hours() const { return word >> 11; }
};

// One result of a directory search.
struct FILEFINDBUF4 {
  ULONG oNextEntryOffset = 0;
  FDATE fdateCreation;
  FTIME ftimeCreation;
  FDATE fdateLastAccess;
  FTIME ftimeLastAccess;
  FDATE fdateLastWrite;
  FTIME ftimeLastWrite;
  std::uint64_t cbFile = 0;
  std::uint64_t cbFileAlloc = 0;
  ULONG attrFile = 0;
  ULONG cbList = 0;
  std::uint8_t cchName = 0;
  char achName[256] = {};
  // This host's additions, for deleting exactly the object that was found.
  FileIdentity identity;
  OriginRef origin;
};

}  // namespace morva

#endif  // MORVA_SERVICES_SEARCH_RECORD_H_
