// Private to the host layer: how directories are reached. A directory the caller
// names is opened as the host resolves the name; a directory that a search found
// is reached from the one it was found in, one name at a time, never through a
// symbolic link, and must still be the directory (device and inode) it was. This
// keeps every walk and every deletion inside the tree where it started, and lets
// both reach directories whose full names are longer than the host's path limit.
#ifndef MORVA_PLATFORM_DIRECTORY_ACCESS_H_
#define MORVA_PLATFORM_DIRECTORY_ACCESS_H_

#include <sys/stat.h>

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/file_services.h"

namespace morva {

struct SearchOrigin {
  OriginRef parent;      // null for a directory the caller named
  std::string hostName;  // below parent: one name; else the host path
  FileIdentity identity;
  mutable std::size_t references = 0;
};

inline OriginRef makeOrigin(OriginRef parent, std::string hostName, FileIdentity identity) {
  return OriginRef(new SearchOrigin{std::move(parent), std::move(hostName), identity});
}

inline constexpr const char* kChangedSinceListed = "changed since it was listed";

// An open directory descriptor, closed when its last holder lets go.
class OpenDirectory {
 public:
  explicit OpenDirectory(int fd) : fd_(fd) {}
  OpenDirectory(const OpenDirectory&) = delete;
  OpenDirectory& operator=(const OpenDirectory&) = delete;
  ~OpenDirectory();
  int fd() const { return fd_; }
  // Set once the descriptor's offset has moved, so a new read must rewind first.
  bool wasRead = false;

 private:
  int fd_;
};
using DirectoryRef = std::shared_ptr<OpenDirectory>;

FileIdentity identityOf(const struct stat& info);

// The directories opened most recently, kept open so that the next directory
// below one of them costs one openat.
class DirectoryCache {
 public:
  // The open directory of origin, reached as the header comment says.
  DirectoryRef open(const OriginRef& origin, Status& status);
  // Keeps an already opened directory for origin.
  void remember(const OriginRef& origin, DirectoryRef directory);

 private:
  static constexpr std::size_t kSlots = 32;
  struct Slot {
    OriginRef origin;
    DirectoryRef directory;
  };
  DirectoryRef lookup(const SearchOrigin* origin);

  std::vector<Slot> slots_;  // least recently used first
};

// The host layer's state in this process.
struct HostState {
  // Directories opened by searches.
  DirectoryCache directories;
  // Directories opened by deletions: a deletion walks from the directory the search
  // started in, by name, at the time it deletes, and never reuses a descriptor a
  // search opened, which may stand for a directory moved away since.
  DirectoryCache deletions;
  // Directories returned by searches, by the program text that names them (the
  // searched directory's text, "\", the name).
  std::unordered_map<std::string, OriginRef> found;
  // The named directory that the latest walk started from.
  OriginRef root;
};

HostState& hostState();

// Marks the start of a service call; ends the reuse of a search's read.
void beginServiceCall();

}  // namespace morva

#endif  // MORVA_PLATFORM_DIRECTORY_ACCESS_H_
