// The orders of the sort keys the slow, obvious way, for checking the sort: full
// names compared as whole texts, stamps by their key texts, each key applied as
// one stable sort.
#ifndef MORVA_FUZZ_SORT_REFERENCE_H_
#define MORVA_FUZZ_SORT_REFERENCE_H_

#include <algorithm>
#include <vector>

#include "files/file_entry.h"
#include "list/sort_key.h"

namespace morva::reference {

template <typename T>
int compareValues(const T& a, const T& b) {
  return a < b ? -1 : b < a ? 1 : 0;
}

inline int compareBy(SortKey key, const FileEntry& a, const FileEntry& b) {
  int r = 0;
  switch (fieldOf(key)) {
    case SortField::name: {
      const auto order = IString::compareBytes(a.fullName().view(), b.fullName().view());
      r = order < 0 ? -1 : order > 0 ? 1 : 0;
      break;
    }
    case SortField::size:
      r = compareValues(a.size(), b.size());
      break;
    case SortField::lastWrite:
      r = compareValues(a.lastWriteKey(), b.lastWriteKey());
      break;
    case SortField::lastAccess:
      r = compareValues(a.lastAccessKey(), b.lastAccessKey());
      break;
    case SortField::creation:
      r = compareValues(a.creationKey(), b.creationKey());
      break;
  }
  return isDescending(key) ? -r : r;
}

// Sorts entries by each key in turn, first to last, each sort stable.
inline void sortInTurn(std::vector<FileEntry>& entries, const std::vector<SortKey>& keys) {
  for (SortKey key : keys) {
    if (!isKnown(key)) continue;
    std::stable_sort(entries.begin(), entries.end(), [key](const FileEntry& a, const FileEntry& b) {
      return compareBy(key, a, b) < 0;
    });
  }
}

}  // namespace morva::reference

#endif  // MORVA_FUZZ_SORT_REFERENCE_H_
