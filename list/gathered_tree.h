// The shape of the tree a list was gathered from, kept while the list is in the
// order of its gathering: the directories searched, each with its parent, its
// name as found and the directories found in it, and the directory of each entry.
// The sort reads it (tree_order.h) to order full names without comparing them.
#ifndef MORVA_LIST_GATHERED_TREE_H_
#define MORVA_LIST_GATHERED_TREE_H_

#include <cstdint>
#include <vector>

#include "values/istring.h"

namespace morva {

struct GatheredTree {
  struct Directory {
    std::uint32_t parent;  // the start directory, index 0, is its own parent
    IString name;          // as found; empty for the start directory
    std::vector<std::uint32_t> children;
  };
  std::vector<Directory> directories;
  // The directory of each entry, by the entry's index. Entries of one directory
  // stand together, in the order their search returned them.
  std::vector<std::uint32_t> directoryOf;

  bool empty() const { return directories.empty(); }
  void clear() {
    directories.clear();
    directoryOf.clear();
  }
};

}  // namespace morva

#endif  // MORVA_LIST_GATHERED_TREE_H_
