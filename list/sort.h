// The sort reorders a list, stably, by one SortKey (sort_key.h): full names in
// byte order, sizes as unsigned numbers, stamps to the second, each ascending or
// descending. SortKey::none sorts nothing. Entries with equal values keep their
// order.
#ifndef MORVA_LIST_SORT_H_
#define MORVA_LIST_SORT_H_

#include <span>
#include <vector>

#include "list/file_list.h"
#include "list/sort_key.h"
#include "values/istring.h"

namespace morva {

void sort(FileList& list, SortKey key);

// The sort keys of an expression (in capitals), in the order they are applied: the
// last word first. "." "," ";" separate words like blanks; unknown words are skipped.
std::vector<SortKey> sortKeysOf(const IString& expression);

// Sorts by each key of keys in turn, first to last, each sort stable: the last key
// becomes the primary order. Done as one sort, with the same result.
void sortInTurn(FileList& list, std::span<const SortKey> keys);

// The keys that decide the order of sortInTurn(keys), primary first: the last key
// applied first, each field once (a field met again never decides), none after a
// name key when the full names are unique (as those of a gathered tree are).
std::vector<SortKey> decidingKeys(std::span<const SortKey> keys, bool uniqueNames);

// The value of a key other than a name key as an unsigned number that orders as
// the key does: descending keys are complemented, stamps are the true ones.
std::uint64_t sortWord(SortKey key, const FileEntry& entry);

}  // namespace morva

#endif  // MORVA_LIST_SORT_H_
