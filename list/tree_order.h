// The byte order of the full names of a gathered list, read off the shape of the
// tree instead of comparing names: a million names sort by name in one pass.
//
// It relies on two facts of the search (search/tree_search.h), and is wrong
// without them:
// - each directory's entries come together, in ascending byte order of their
//   names, since each directory is read once and its names sorted;
// - no name holds "\", so every full name below a directory continues that
//   directory's name with "\".
#ifndef MORVA_LIST_TREE_ORDER_H_
#define MORVA_LIST_TREE_ORDER_H_

#include <cstdint>
#include <vector>

#include "list/file_list.h"

namespace morva {

// The position (from 0) of each entry, by index, in the byte order of the full
// names; empty when the list is no longer in the order of its gathering.
std::vector<std::uint32_t> nameRanks(const FileList& list);

}  // namespace morva

#endif  // MORVA_LIST_TREE_ORDER_H_
