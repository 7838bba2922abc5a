// The sort reorders a list, stably, by one SortKey:
//   1 full name ascending     2 full name descending   (byte order)
//   3 size ascending          4 size descending
//   5 last write ascending    6 last write descending  (stamp keys, to the second)
//   7 last access ascending   8 last access descending
//   9 creation ascending     10 creation descending
// Any other value sorts nothing. Entries with equal values keep their order.
#ifndef MORVA_LIST_SORT_H_
#define MORVA_LIST_SORT_H_

#include <span>

#include "list/file_list.h"

namespace morva {

using SortKey = int;

void sort(FileList& list, SortKey key);

// Sorts by each key of keys in turn, first to last, each sort stable: the last key
// becomes the primary order. Done as one sort, with the same result.
void sortInTurn(FileList& list, std::span<const SortKey> keys);

}  // namespace morva

#endif  // MORVA_LIST_SORT_H_
