/*
 * Builds and frees the nodes of a found-directory tree, and spells a directory's program text.
 * makeRoot and makeChild create nodes at count zero, raised to one by the OriginRef they return.
 * reset lowers counts up the parent chain, deleting each node that reaches zero.
 */
#include "search/directory_tree.h"

#include <algorithm>
#include <iterator>

namespace morva {

OriginRef::OriginRef(const SearchOrigin* fresh) : origin_(fresh) {
  hold();
}

void OriginRef::hold() const {
  if (origin_) ++origin_->references;
}

void OriginRef::reset() {
  // Let go of a whole chain without recursion: trees can be very deep.
  const SearchOrigin* node = origin_;
  origin_ = nullptr;
  while (node != nullptr && --node->references == 0) {
    OriginRef& parent = const_cast<SearchOrigin*>(node)->parent;
    const SearchOrigin* next = parent.origin_;
    // Cleared before delete, so the node's own destructor does not drop the parent too; the loop
    // drops it next instead.
    parent.origin_ = nullptr;
    delete node;
    node = next;
  }
}

OriginRef makeRoot(FileSystem& fileSystem, std::string hostPath, std::string programText,
                   FileIdentity identity, std::string pathWithoutLinks) {
  auto root = std::make_unique<SearchRoot>();
  root->fileSystem = &fileSystem;
  root->programText = std::move(programText);
  root->pathWithoutLinks = std::move(pathWithoutLinks);
  // Taken before root is moved into the node, which then owns it.
  SearchRoot* state = root.get();
  auto* node =
      new SearchOrigin{OriginRef(), std::move(hostPath), identity, 0, state, std::move(root), 0};
  return OriginRef(node);
}

OriginRef makeChild(const OriginRef& parent, std::string_view name, FileIdentity identity) {
  SearchRoot* tree = parent->tree;
  // Pre-increment gives children serials from 1; 0 stays the root's.
  return OriginRef(
      new SearchOrigin{parent, std::string(name), identity, ++tree->nodes, tree, nullptr, 0});
}

std::string directoryText(const SearchOrigin& directory) {
  std::string text;
  forEachDirectoryPiece(directory, [&](std::string_view piece) { text.append(piece); });
  return text;
}

bool endsWithSeparator(const SearchOrigin& directory) {
  if (directory.parent) return false;
  const std::string& text = directory.root->programText;
  return text.empty() || text.back() == '\\';
}

}  // namespace morva
