// The directories a search found, as a tree of small nodes: each holds its own
// name, its identity and a link to its parent, so that a tree of any depth costs
// memory in proportion to the bytes of its names. The root is the directory the
// caller named; it knows the file system the tree was found in and how the caller
// spelled its name. A found directory is reached again through a DirectoryCache
// (directory_cache.h).
#ifndef MORVA_SEARCH_DIRECTORY_TREE_H_
#define MORVA_SEARCH_DIRECTORY_TREE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/file_system.h"
#include "values/status.h"

namespace morva {

inline constexpr const char* kChangedSinceListed = "changed since it was listed";

// The directory a search found its objects in, with the way back to the directory
// the caller named (below). Shared by every record of that directory.
struct SearchOrigin;

// A counted reference to a SearchOrigin, one pointer wide: every entry of a large
// listing holds one. Its count is not atomic: one thread at a time may copy or
// drop references to the nodes of one tree. The threads of a search only read
// nodes through raw pointers while the thread that delivers holds a reference
// (tree_walk.h), and never copy one.
class OriginRef {
 public:
  OriginRef() = default;
  // Takes the first reference to a new origin.
  explicit OriginRef(const SearchOrigin* fresh);
  OriginRef(const OriginRef& other) noexcept : origin_(other.origin_) { hold(); }
  OriginRef(OriginRef&& other) noexcept : origin_(other.origin_) { other.origin_ = nullptr; }
  OriginRef& operator=(OriginRef other) noexcept {
    std::swap(origin_, other.origin_);
    return *this;
  }
  ~OriginRef() { reset(); }

  void reset();
  const SearchOrigin* get() const { return origin_; }
  const SearchOrigin& operator*() const { return *origin_; }
  const SearchOrigin* operator->() const { return origin_; }
  explicit operator bool() const { return origin_ != nullptr; }
  friend bool operator==(const OriginRef& a, const OriginRef& b) { return a.origin_ == b.origin_; }

 private:
  void hold() const;
  const SearchOrigin* origin_ = nullptr;
};

// What only the root of a tree holds.
struct SearchRoot {
  FileSystem* fileSystem;
  // The directory as the program names it: "." , "sub", "\var\log", or empty for
  // the root of the host.
  std::string programText;
  // Its absolute path without symbolic links when it was opened, or empty: the way
  // to a directory below it when no descriptor is left to hold a parent open.
  std::string pathWithoutLinks;
  std::uint64_t nodes = 0;  // hands out each node's serial
};

struct SearchOrigin {
  OriginRef parent;  // none for the root
  std::string name;  // below the parent: one name; the root: its host path
  FileIdentity identity;
  std::uint64_t serial = 0;          // unique within its tree
  SearchRoot* tree = nullptr;        // the root's state, for every node
  std::unique_ptr<SearchRoot> root;  // the root only: owns that state
  mutable std::size_t references = 0;

  const SearchRoot& rootState() const { return *tree; }
};

// A new root for the directory at hostPath, named programText by the program.
OriginRef makeRoot(FileSystem& fileSystem, std::string hostPath, std::string programText,
                   FileIdentity identity, std::string pathWithoutLinks = {});
// A new node for the directory name found in parent.
OriginRef makeChild(const OriginRef& parent, std::string_view name, FileIdentity identity);

// Calls visit(piece) with the pieces of the directory's program text, from the
// root down: the root's text, then "\" and a name for every level below it. The
// root of the host, named by the empty text, gives "\" for its own entries.
template <typename Visit>
void forEachDirectoryPiece(const SearchOrigin& directory, Visit visit);

// The program text of the directory: every piece above, joined.
std::string directoryText(const SearchOrigin& directory);
// Whether that text ends with "\": the root of the host, or a root named so.
bool endsWithSeparator(const SearchOrigin& directory);

template <typename Visit>
void forEachDirectoryPiece(const SearchOrigin& directory, Visit visit) {
  // Root first, without recursion: trees can be very deep.
  constexpr std::size_t kInline = 32;
  const SearchOrigin* inlineChain[kInline];
  std::vector<const SearchOrigin*> longChain;
  std::size_t depth = 0;
  const SearchOrigin* node = &directory;
  for (; node->parent; node = node->parent.get()) {
    if (depth < kInline) {
      inlineChain[depth] = node;
    } else {
      if (longChain.empty()) longChain.assign(inlineChain, inlineChain + kInline);
      longChain.push_back(node);
    }
    ++depth;
  }
  const std::string_view rootText = node->root->programText;
  if (!rootText.empty() || depth == 0) visit(rootText.empty() ? std::string_view("\\") : rootText);
  for (std::size_t i = depth; i-- > 0;) {
    visit(std::string_view("\\"));
    visit(std::string_view((depth <= kInline ? inlineChain[i] : longChain[i])->name));
  }
}

}  // namespace morva

#endif  // MORVA_SEARCH_DIRECTORY_TREE_H_
