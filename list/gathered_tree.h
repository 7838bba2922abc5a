// The shape of the tree a list was gathered from, kept while the list is in the
// order of its gathering: the directories searched, which are the nodes of the
// search's tree (each with its name as found and its parent). Each entry names
// its directory by its origin, and the entries of one directory stand together.
// The sort reads it (tree_order.h) to order full names without comparing them.
#ifndef MORVA_LIST_GATHERED_TREE_H_
#define MORVA_LIST_GATHERED_TREE_H_

#include <cstdint>
#include <vector>

#include "search/directory_tree.h"

namespace morva {

struct GatheredTree {
  // By their serial in the search's tree, which is their index here: the start
  // directory first, then each directory in the order it was found.
  std::vector<OriginRef> directories;

  bool empty() const { return directories.empty(); }
  void clear() { directories.clear(); }
};

}  // namespace morva

#endif  // MORVA_LIST_GATHERED_TREE_H_
