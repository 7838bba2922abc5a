#include "platform/directory_access.h"

#include <fcntl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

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
    parent.origin_ = nullptr;
    delete node;
    node = next;
  }
}

OpenDirectory::~OpenDirectory() {
  ::close(fd_);
}

FileIdentity identityOf(const struct stat& info) {
  return FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                      static_cast<std::uint64_t>(info.st_ino)};
}

DirectoryRef DirectoryCache::lookup(const SearchOrigin* origin) {
  auto hit = std::find_if(slots_.begin(), slots_.end(),
                          [origin](const Slot& slot) { return slot.origin.get() == origin; });
  if (hit == slots_.end()) return nullptr;
  std::rotate(hit, hit + 1, slots_.end());  // now the most recently used
  return slots_.back().directory;
}

void DirectoryCache::remember(const OriginRef& origin, DirectoryRef directory) {
  auto same = std::find_if(slots_.begin(), slots_.end(),
                           [&](const Slot& slot) { return slot.origin == origin; });
  if (same != slots_.end()) slots_.erase(same);
  if (slots_.size() == kSlots) slots_.erase(slots_.begin());
  slots_.push_back(Slot{origin, std::move(directory)});
}

DirectoryRef DirectoryCache::open(const OriginRef& origin, Status& status) {
  if (DirectoryRef cached = lookup(origin.get())) return cached;
  // Climb to the nearest ancestor that is open (or to the named directory), then
  // open the way down one name at a time.
  std::vector<OriginRef> way;
  DirectoryRef base;
  for (OriginRef at = origin; at; at = at->parent) {
    if ((base = lookup(at.get()))) break;
    way.push_back(at);
  }
  for (auto step = way.rbegin(); step != way.rend(); ++step) {
    const SearchOrigin& node = **step;
    int fd = node.parent ? ::openat(base->fd(), node.hostName.c_str(),
                                    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                         : ::open(node.hostName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      int err = errno;
      // Below the named directory a symbolic link or a file now stands where a
      // directory was found.
      status = node.parent && (err == ELOOP || err == ENOTDIR)
                   ? Status(ERROR_CHANGED_SINCE_LISTED, kChangedSinceListed)
                   : Status::fromErrno(err);
      return nullptr;
    }
    auto opened = std::make_shared<OpenDirectory>(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
      status = Status::fromErrno(errno);
      return nullptr;
    }
    if (identityOf(info) != node.identity) {
      status = Status(ERROR_CHANGED_SINCE_LISTED, kChangedSinceListed);
      return nullptr;
    }
    remember(*step, opened);
    base = std::move(opened);
  }
  status = Status();
  return base;
}

HostState& hostState() {
  static HostState state;
  return state;
}

}  // namespace morva
