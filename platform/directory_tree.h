// The directories a search found, as a tree of small nodes: each holds its own
// name, its identity and a link to its parent, so that a tree of any depth costs
// memory in proportion to the bytes of its names. The root is the directory the
// caller named; it knows the file system the tree was found in and how the caller
// spelled its name.
//
// A found directory is reached again from the root, one name at a time, never
// through a symbolic link, and only while every directory on the way is still the
// one that was found (device, inode, birth time). So neither a later search nor a
// deletion ever leaves the tree below the root, and both reach directories whose
// full names are longer than the host's path limit.
#ifndef MORVA_PLATFORM_DIRECTORY_TREE_H_
#define MORVA_PLATFORM_DIRECTORY_TREE_H_

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/file_system.h"
#include "platform/search_record.h"
#include "platform/status.h"

namespace morva {

inline constexpr const char* kChangedSinceListed = "changed since it was listed";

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

// An open directory, closed when its last holder lets go.
class OpenDirectory {
 public:
  OpenDirectory(FileSystem& fileSystem, FileSystem::Directory directory)
      : fileSystem_(fileSystem), directory_(directory) {}
  OpenDirectory(const OpenDirectory&) = delete;
  OpenDirectory& operator=(const OpenDirectory&) = delete;
  ~OpenDirectory() { fileSystem_.close(directory_); }
  FileSystem::Directory get() const { return directory_; }

 private:
  FileSystem& fileSystem_;
  FileSystem::Directory directory_;
};
using DirectoryRef = std::shared_ptr<OpenDirectory>;

// The directories of one tree opened most recently, kept open so that the next
// directory below one of them costs one open, and finding whether a directory is
// open costs the same however many are. When the host refuses to open
// another descriptor, the ones that nobody else holds are closed, least recently
// used first, and the open is tried again: a limit on descriptors never loses a
// directory while any can be spared. Several threads may use one cache; the
// nodes they name must stay alive meanwhile.
class DirectoryCache {
 public:
  DirectoryCache(FileSystem& fileSystem, std::size_t slots = 32);
  // The open directory of node, reached as the header comment says: a symbolic
  // link, a file or another directory on the way is ERROR_CHANGED_SINCE_LISTED.
  DirectoryRef open(const SearchOrigin& node, Status& status);
  DirectoryRef open(const OriginRef& node, Status& status) { return open(*node, status); }
  // Keeps directory, already open, as the open directory of node.
  void remember(const OriginRef& node, DirectoryRef directory) {
    std::lock_guard lock(mutex_);
    remember(node->serial, std::move(directory));
  }
  // Closes every directory that nobody else holds.
  void clear();

 private:
  struct Slot {
    std::uint64_t serial;
    DirectoryRef directory;
  };
  using Slots = std::list<Slot>;
  // The four below REQUIRE: mutex_ held.
  DirectoryRef lookup(std::uint64_t serial);
  void remember(std::uint64_t serial, DirectoryRef directory);
  // Closes the least recently used descriptor that nobody else holds; false when
  // there is none.
  bool evictOne();
  void forget(Slots::iterator slot);
  // Opens with the given call, evicting and trying again while descriptors run short.
  template <typename Open>
  Status openWithRoom(Open open);
  // Opens node by its path from the root, holding no parent open.
  Status openByPath(const SearchOrigin& node, FileSystem::Directory& directory);

  FileSystem& fileSystem_;
  std::mutex mutex_;  // guards what follows
  std::size_t slots_;
  Slots open_;  // least recently used first
  std::unordered_map<std::uint64_t, Slots::iterator> bySerial_;
};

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

#endif  // MORVA_PLATFORM_DIRECTORY_TREE_H_
