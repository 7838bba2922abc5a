#include "search/directory_cache.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <string>
#include <vector>

namespace morva {

void OpenCount::opening() {
  MutexLock lock(mutex_);
  ++open_;
}

void OpenCount::notOpened() {
  MutexLock lock(mutex_);
  --open_;
}

void OpenCount::closed() {
  {
    MutexLock lock(mutex_);
    --open_;
    ++closed_;
  }
  changed_.notify_all();
}

std::uint64_t OpenCount::closedSoFar() {
  MutexLock lock(mutex_);
  return closed_;
}

bool OpenCount::waitForOneToClose(std::uint64_t seen) {
  MutexLock lock(mutex_);
  if (closed_ != seen) return true;
  if (open_ == 0) return false;
  // Not for ever: the descriptors may be another's than the cache's.
  changed_.wait_for(lock.native(), std::chrono::milliseconds(20),
                    [&]() REQUIRES(mutex_) { return closed_ != seen; });
  return true;
}

DirectoryCache::DirectoryCache(FileSystem& fileSystem, std::size_t slots, Shortage shortage)
    : fileSystem_(fileSystem), shortage_(shortage), slots_(slots) {}

DirectoryRef DirectoryCache::lookup(std::uint64_t serial) {
  const auto hit = bySerial_.find(serial);
  if (hit == bySerial_.end()) return nullptr;
  open_.splice(open_.end(), open_, hit->second);  // now the most recently used
  return open_.back().directory;
}

void DirectoryCache::remember(std::uint64_t serial, DirectoryRef directory) {
  if (const auto known = bySerial_.find(serial); known != bySerial_.end()) forget(known->second);
  if (open_.size() >= slots_) forget(open_.begin());
  open_.push_back(Slot{serial, std::move(directory)});
  bySerial_[serial] = std::prev(open_.end());
}

void DirectoryCache::forget(Slots::iterator slot) {
  bySerial_.erase(slot->serial);
  open_.erase(slot);
}

bool DirectoryCache::evictOne() {
  auto idle = std::find_if(open_.begin(), open_.end(),
                           [](const Slot& slot) { return slot.directory.use_count() == 1; });
  if (idle == open_.end()) return false;
  forget(idle);
  return true;
}

void DirectoryCache::clear() {
  MutexLock lock(mutex_);
  while (evictOne()) {
  }
}

template <typename Open>
Status DirectoryCache::openWithRoom(Open open) {
  for (;;) {
    const Status status = open();
    if (status.code() != ERROR_TOO_MANY_OPEN_FILES) return status;
    MutexLock lock(mutex_);
    if (!evictOne()) return status;
    // Keep no more than fit from now on, so that later opens do not fail first.
    slots_ = std::max<std::size_t>(1, open_.size());
  }
}

Status DirectoryCache::openByPath(const SearchOrigin& node, FileSystem::Directory& directory) {
  std::vector<const SearchOrigin*> chain;
  for (const SearchOrigin* at = &node; at->parent; at = at->parent.get())
    chain.push_back(at);
  std::string path = node.tree->pathWithoutLinks;
  for (auto step = chain.rbegin(); step != chain.rend(); ++step) {
    if (path.back() != '/') path.push_back('/');
    path.append((*step)->name);
  }
  return fileSystem_.openPath(path, directory);
}

DirectoryRef DirectoryCache::keep(FileSystem::Directory directory) {
  try {
    return std::make_shared<OpenDirectory>(fileSystem_, directory, count_);
  } catch (...) {
    fileSystem_.close(directory);
    count_->notOpened();
    throw;
  }
}

DirectoryRef DirectoryCache::open(const SearchOrigin& node, Status& status) {
  for (;;) {
    bool again = false;
    DirectoryRef opened = openOnce(node, status, again);
    if (!again) return opened;
  }
}

DirectoryRef DirectoryCache::openOnce(const SearchOrigin& node, Status& status, bool& again) {
  status = Status();
  // Climb to the nearest directory that is open (or to the root), then open the
  // way down one name at a time.
  std::vector<const SearchOrigin*> way;
  DirectoryRef base;
  {
    MutexLock lock(mutex_);
    for (const SearchOrigin* at = &node; at != nullptr; at = at->parent.get()) {
      if ((base = lookup(at->serial))) break;
      way.push_back(at);
    }
  }
  for (auto step = way.rbegin(); step != way.rend(); ++step) {
    const SearchOrigin& next = **step;
    FileSystem::Directory directory = FileSystem::kNone;
    // Counted from before the open: another thread that finds no descriptor then
    // knows this one will hold one.
    const std::uint64_t closed = count_->closedSoFar();
    count_->opening();
    status = openWithRoom([&] {
      return next.parent ? fileSystem_.openBelow(base->get(), next.name.c_str(), directory)
                         : fileSystem_.openNamed(next.name, directory);
    });
    const bool waits = shortage_ == Shortage::waitForHolders;
    if (status.code() == ERROR_TOO_MANY_OPEN_FILES && waits) {
      // What the cache keeps for others is let go too: those directories close as
      // their holders let go of them.
      MutexLock lock(mutex_);
      open_.clear();
      bySerial_.clear();
    }
    if (status.code() == ERROR_TOO_MANY_OPEN_FILES && next.parent &&
        !next.tree->pathWithoutLinks.empty()) {
      // Not even one more descriptor: the parent is let go, and the directory
      // opened by its path, with no symbolic link allowed on the way; the check of
      // its identity below stands for the parents' as well.
      base.reset();
      clear();
      status = openByPath(next, directory);
    }
    if (!status.ok()) count_->notOpened();
    if (status.code() == ERROR_TOO_MANY_OPEN_FILES && waits) {
      // Other threads hold them all: once one of theirs has closed, the way is
      // opened again, holding nothing meanwhile.
      base.reset();
      if (count_->waitForOneToClose(closed)) {
        again = true;
        return nullptr;
      }
    }
    if (!status.ok()) {
      // Below the root a link or a file now stands where a directory was found.
      if (next.parent && status.code() == ERROR_PATH_NOT_FOUND) {
        status = Status(ERROR_CHANGED_SINCE_LISTED, kChangedSinceListed);
      }
      return nullptr;
    }
    DirectoryRef opened = keep(directory);
    ObjectInfo info;
    status = fileSystem_.statDirectory(directory, info);
    if (!status.ok()) return nullptr;
    if (info.identity != next.identity) {
      status = Status(ERROR_CHANGED_SINCE_LISTED, kChangedSinceListed);
      return nullptr;
    }
    {
      MutexLock lock(mutex_);
      remember(next.serial, opened);
    }
    base = std::move(opened);
  }
  return base;
}

}  // namespace morva
