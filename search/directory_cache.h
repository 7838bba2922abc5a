// The open directories of a tree of found directories (directory_tree.h).
//
// A found directory is reached again from the root, one name at a time, never
// through a symbolic link, and only while every directory on the way is still the
// one that was found (device, inode, birth time). So neither a later search nor a
// deletion ever leaves the tree below the root, and both reach directories whose
// full names are longer than the host's path limit.
#ifndef MORVA_SEARCH_DIRECTORY_CACHE_H_
#define MORVA_SEARCH_DIRECTORY_CACHE_H_

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>

#include "host/file_system.h"
#include "host/mutex.h"
#include "search/directory_tree.h"
#include "values/status.h"

namespace morva {

// How many directories of a cache are open or being opened, and a wait for one of
// them to close.
class OpenCount {
 public:
  // Before a directory is opened; then either closed() once it is open and then
  // closed again, or notOpened().
  void opening() EXCLUDES(mutex_);
  void notOpened() EXCLUDES(mutex_);
  void closed() EXCLUDES(mutex_);
  // How many have closed so far.
  std::uint64_t closedSoFar() EXCLUDES(mutex_);
  // Waits until more than seen have closed, or a short while passes; true at once
  // when more have, false at once when none has and none is open.
  bool waitForOneToClose(std::uint64_t seen) EXCLUDES(mutex_);

 private:
  Mutex mutex_;
  std::condition_variable changed_;
  std::size_t open_ GUARDED_BY(mutex_) = 0;
  std::uint64_t closed_ GUARDED_BY(mutex_) = 0;
};

// An open directory, closed when its last holder lets go; count, when given, was
// told it is being opened.
class OpenDirectory {
 public:
  OpenDirectory(FileSystem& fileSystem, FileSystem::Directory directory,
                std::shared_ptr<OpenCount> count = nullptr)
      : fileSystem_(fileSystem), directory_(directory), count_(std::move(count)) {}
  OpenDirectory(const OpenDirectory&) = delete;
  OpenDirectory& operator=(const OpenDirectory&) = delete;
  ~OpenDirectory() {
    fileSystem_.close(directory_);
    if (count_) count_->closed();
  }
  FileSystem::Directory get() const { return directory_; }

 private:
  FileSystem& fileSystem_;
  FileSystem::Directory directory_;
  std::shared_ptr<OpenCount> count_;
};
using DirectoryRef = std::shared_ptr<OpenDirectory>;

// The directories of one tree opened most recently, kept open so that the next
// directory below one of them costs one open, and finding whether a directory is
// open costs the same however many are. When the host refuses to open
// another descriptor, the ones that nobody else holds are closed, least recently
// used first, and the open is tried again: a limit on descriptors never loses a
// directory while any can be spared. Several threads may use one cache; the
// nodes they name must stay alive meanwhile.
//
// Where its threads hold a directory for a short while each and then let go (the
// deletion), a cache may also wait for them: when no descriptor can be spared, it
// lets go of every directory it keeps and of the one the caller holds on its way,
// waits until a directory another thread holds closes, and opens the way again.
// However many threads delete at once, a short limit on descriptors only makes
// them take turns. A cache whose holders wait on each other (the walk's reads
// ahead, delivered in turn) must not wait.
class DirectoryCache {
 public:
  enum class Shortage : std::uint8_t { reportIt, waitForHolders };

  DirectoryCache(FileSystem& fileSystem, std::size_t slots = 32,
                 Shortage shortage = Shortage::reportIt);
  // A directory already open, counted as the cache's own; closed if it cannot be
  // kept.
  DirectoryRef adopt(FileSystem::Directory directory) {
    count_->opening();
    return keep(directory);
  }
  // The open directory of node, reached as the header comment says: a symbolic
  // link, a file or another directory on the way is ERROR_CHANGED_SINCE_LISTED.
  DirectoryRef open(const SearchOrigin& node, Status& status) EXCLUDES(mutex_);
  DirectoryRef open(const OriginRef& node, Status& status) EXCLUDES(mutex_) {
    return open(*node, status);
  }
  // Keeps directory, already open, as the open directory of node.
  void remember(const OriginRef& node, DirectoryRef directory) EXCLUDES(mutex_) {
    MutexLock lock(mutex_);
    remember(node->serial, std::move(directory));
  }
  // Closes every directory that nobody else holds.
  void clear() EXCLUDES(mutex_);
  // Keeps up to slots directories open from now on.
  void keepOpen(std::size_t slots) EXCLUDES(mutex_) {
    MutexLock lock(mutex_);
    slots_ = slots;
  }

 private:
  struct Slot {
    std::uint64_t serial;
    DirectoryRef directory;
  };
  using Slots = std::list<Slot>;
  DirectoryRef lookup(std::uint64_t serial) REQUIRES(mutex_);
  void remember(std::uint64_t serial, DirectoryRef directory) REQUIRES(mutex_);
  // Closes the least recently used descriptor that nobody else holds; false when
  // there is none.
  bool evictOne() REQUIRES(mutex_);
  void forget(Slots::iterator slot) REQUIRES(mutex_);
  // Opens with the given call, evicting and trying again while descriptors run short.
  template <typename Open>
  Status openWithRoom(Open open) EXCLUDES(mutex_);
  // Opens node by its path from the root, holding no parent open.
  Status openByPath(const SearchOrigin& node, FileSystem::Directory& directory);
  // The directory just opened and counted as being opened, held; closed and not
  // counted when the memory to hold it cannot be had.
  DirectoryRef keep(FileSystem::Directory directory);
  // One try of open(); again when it is to be tried anew, after a wait.
  DirectoryRef openOnce(const SearchOrigin& node, Status& status, bool& again) EXCLUDES(mutex_);

  FileSystem& fileSystem_;
  const Shortage shortage_;
  const std::shared_ptr<OpenCount> count_ = std::make_shared<OpenCount>();
  Mutex mutex_;
  std::size_t slots_ GUARDED_BY(mutex_);
  Slots open_ GUARDED_BY(mutex_);  // least recently used first
  std::unordered_map<std::uint64_t, Slots::iterator> bySerial_ GUARDED_BY(mutex_);
};

}  // namespace morva

#endif  // MORVA_SEARCH_DIRECTORY_CACHE_H_
