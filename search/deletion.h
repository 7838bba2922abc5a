// Deleting what a search found: each object only while it is still the object
// that was found, in its own directory reached again from the root of the search
// without following a symbolic link (see directory_tree.h).
//
// How a file is deleted depends on what its file system can promise:
// - Where a rename within a directory is cheap, the object is first renamed to a
//   private hidden name that no one can know beforehand (random bytes from the
//   kernel), checked there and only then unlinked. No object put at the listed
//   name at any moment can be removed instead. The rename is made with
//   RENAME_NOREPLACE, or, where the file system refuses that flag (FUSE and
//   network clients), as a plain rename, which cannot replace a name no one knows.
// - Where a rename would copy the file (an overlay's lower layer), or needs room
//   that the disk lacks (a full disk, a quota), the object is checked through the
//   open directory and unlinked right after: a window of those two calls.
// A deletion never copies a file. An object renamed aside and then not removed
// (not the listed one, or its unlink refused) is put back under its name, never
// replacing what took that name meanwhile: by a rename with RENAME_NOREPLACE, or
// where that is refused, by a second name at the listed one (a hard link, which
// fails if the name is taken) and the private one removed. One that cannot be put
// back is reported under the private name it has (keptAs()), and so is one whose
// rename aside failed in a way that may have been done all the same (a network
// client's connection lost before the answer came) and that cannot be found
// elsewhere.
#ifndef MORVA_SEARCH_DELETION_H_
#define MORVA_SEARCH_DELETION_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "host/file_system.h"
#include "host/mutex.h"
#include "search/directory_cache.h"
#include "search/directory_tree.h"
#include "values/status.h"

namespace morva {

// The prefix of the private names; the rest is random.
inline constexpr std::string_view kPrivatePrefix = ".morva-";

// One run of deletions. It keeps the directories it opened, so a list that goes
// through a directory, leaves it and comes back opens it once as long as it
// stays among the most recently used; holds no other state that a deletion
// depends on. Several threads may delete through one Deletion at once.
class Deletion {
 public:
  // openDirectories: how many directories may stay open at once; 0 takes a share
  // of the descriptors the process may open.
  explicit Deletion(FileSystem& fileSystem, std::size_t openDirectories = 0);
  Deletion(const Deletion&) = delete;
  Deletion& operator=(const Deletion&) = delete;

  // Deletes the object named name in directory, provided it is the object that
  // identity names and no directory; otherwise ERROR_CHANGED_SINCE_LISTED, or the
  // host's reason.
  // After a failure, keptAs is the name the object now has in its directory when it
  // could not be put back under its own; empty otherwise.
  Status remove(const OriginRef& directory, std::string_view name, const FileIdentity& identity,
                std::string& keptAs) EXCLUDES(mutex_);

  // Whether the file system of directory, as far as a deletion in it has told,
  // makes each request wait (a network or FUSE file system): there several
  // deletions in flight pay. False for one not met yet.
  bool requestsWait(const SearchOrigin& directory) EXCLUDES(mutex_);

 private:
  friend class DeletionRun;

  // How the files of one file system are deleted, learned from the first.
  enum class Way : std::uint8_t { aside, asidePlainRename, checkFirst };
  struct Device {
    Way way;
    bool requestsWait;
  };
  // Where a rename aside left the object: under the private name, where it stood
  // (the rename was refused), or where nobody can tell.
  enum class Moved : std::uint8_t { aside, notMoved, unknown };

  // Whether a call that failed may still have been done: a network client whose
  // connection dropped, or whose server failed, after the request left cannot tell.
  static bool mayHaveBeenDone(const Status& status);
  Way wayOf(const SearchOrigin& directory, FileSystem::Directory open) EXCLUDES(mutex_);
  void learn(const SearchOrigin& directory, Way way) EXCLUDES(mutex_);
  // Renames listed to a new private name, aside; way becomes plain where the flag
  // is refused. status tells why it was not moved, or may not have been.
  Moved moveAside(const SearchOrigin& directory, FileSystem::Directory open,
                  const std::string& listed, Way& way, std::string& aside, Status& status);
  // Whether the object at aside is the listed one; if it is not, it is put back, and
  // keptAs names it where it cannot be.
  Status checkAside(FileSystem::Directory open, const std::string& listed, const std::string& aside,
                    const FileIdentity& identity, Way way, std::string& keptAs);
  Status removeAside(FileSystem::Directory open, const std::string& listed,
                     const std::string& aside, const FileIdentity& identity, Way way,
                     std::string& keptAs);
  Status checkAndUnlink(FileSystem::Directory open, const std::string& listed,
                        const FileIdentity& identity);
  // Puts the object at aside back under listed without replacing anything there.
  Status putBack(FileSystem::Directory open, const std::string& aside, const std::string& listed,
                 Way way);
  Status privateName(std::string& name) EXCLUDES(mutex_);

  FileSystem& fileSystem_;
  DirectoryCache directories_;
  Mutex mutex_;
  std::unordered_map<std::uint64_t, Device> devices_ GUARDED_BY(mutex_);
  unsigned char random_[384] GUARDED_BY(mutex_);
  std::size_t randomUsed_ GUARDED_BY(mutex_) = sizeof random_;
};

}  // namespace morva

#endif  // MORVA_SEARCH_DELETION_H_
