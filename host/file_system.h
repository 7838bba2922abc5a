// FileSystem is the seam between the program and the host's file system: the few
// calls that gathering a tree and deleting what it found need, each relative to a
// directory that is already open, never by a full path below the directory the
// caller named. PosixFileSystem (posix_file_system.h) is the host; tests put an
// in-memory tree with injected faults in its place.
//
// Contract, the same for every implementation:
// - A Directory is an open directory, valid until close(). Opening may fail with
//   ERROR_TOO_MANY_OPEN_FILES when too many are open; closing some lets it succeed.
// - openBelow never follows a symbolic link: a link, or anything else that is not a
//   directory, at that name fails (ERROR_PATH_NOT_FOUND).
// - statAt describes the object at a name itself (a link, not its target).
// - renameAt never replaces: an existing target fails with ERROR_FILE_EXISTS. A file
//   system that cannot promise that (FUSE and network clients) refuses the call
//   with ERROR_INVALID_PARAMETER and renames nothing.
// - renameOverAt is the plain rename, replacing an existing target.
// - linkAt gives an object a second name and never replaces: an existing target
//   fails with ERROR_FILE_EXISTS. A file system without hard links refuses it.
// - unlink removes a file or link, never a directory.
// - The file services work on paths (the host's form, relative to the working
//   directory) and open files: a File is valid until closeFile(); it reads and
//   writes from where the call before it ended. renamePath never replaces, as
//   renameAt; removePath removes a file or link, never a directory.
#ifndef MORVA_HOST_FILE_SYSTEM_H_
#define MORVA_HOST_FILE_SYSTEM_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "values/status.h"

namespace morva {

// Which object a name stood for when it was found: device, inode and, where the
// file system keeps one, a word of the birth time, so that a file created anew in
// a reused inode is another object. The birth word folds the nanoseconds since
// 1970 into 32 bits (birthWord): two births less than four seconds apart nearly
// always differ in their low word, and other pairs all but always.
// Where the file system keeps no birth time (FUSE, network clients), the word of
// an object that is no directory folds its size and last write instead
// (contentWord): a client that numbers inodes by path (sshfs) gives a file
// exchanged behind its back the inode number of the one it replaced, and only
// what the file holds tells them apart. A directory's word is 0 there: its last
// write changes with every name made or removed in it.
// Device numbers of this host fit in 32 bits (a 12-bit major and a 20-bit minor
// number). Sixteen bytes: a listing of a million files holds one for each.
struct FileIdentity {
  std::uint32_t device = 0;
  std::uint32_t birth = 0;
  std::uint64_t inode = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;

  static std::uint32_t birthWord(std::uint64_t nanoseconds) {
    // The low word changes with every nanosecond for 4.29 s; the high word, spread
    // by a multiplication, is mixed in to tell births further apart.
    const auto word = static_cast<std::uint32_t>(
        nanoseconds ^ ((nanoseconds >> 32) * std::uint64_t{0x9E3779B97F4A7C15} >> 32));
    return word == 0 ? 1 : word;
  }
  static std::uint32_t contentWord(std::uint64_t size, std::uint64_t lastWriteNanoseconds) {
    return birthWord(lastWriteNanoseconds ^ (size * std::uint64_t{0xBF58476D1CE4E5B9}));
  }
};

// What one stat call tells of an object.
struct ObjectInfo {
  enum class Kind : std::uint8_t { file, directory, link, other };
  Kind kind = Kind::file;
  bool ownerMayWrite = true;
  bool hasBirth = false;  // the file system keeps birth times
  std::uint32_t lastWriteNanoseconds = 0;
  std::uint64_t size = 0;
  std::uint64_t allocated = 0;  // bytes
  std::int64_t lastWrite = 0;   // seconds since 1970-01-01 00:00:00 UTC
  std::int64_t lastAccess = 0;
  std::int64_t birth = 0;
  FileIdentity identity;  // its birth word is 0 when there is no birth time
};

// The names one read of a directory gave, "." and ".." among them.
struct DirectoryNames {
  // The type of an entry as the directory itself tells it, when it does.
  enum class Type : std::uint8_t { unknown, file, directory, link, other };
  struct Item {
    std::uint64_t head;  // the first eight bytes, big-endian, for quick comparison
    std::uint32_t offset;
    std::uint32_t length;
    Type type;
    // Free for the reader of the names to note where it keeps the item.
    std::uint32_t position = 0;
  };
  std::string bytes;  // every name followed by a zero byte
  std::vector<Item> items;

  void add(std::string_view name, Type type);
  std::string_view nameOf(const Item& item) const {
    return {bytes.data() + item.offset, item.length};
  }
  const char* cNameOf(const Item& item) const { return bytes.data() + item.offset; }
  // Puts the items in ascending byte order of their names.
  void sort();
};

// Shown the names of a directory while it is being read, a batch at a time.
class ReadProgress {
 public:
  virtual ~ReadProgress() = default;
  // names holds what was read so far. The items added since the last call may be
  // dropped or replaced by fewer; names may also be emptied, bytes and items, and
  // the reading goes on from there. The reading only ever appends to names.
  virtual void batchRead(DirectoryNames& names) = 0;
};

// How a file is opened by path.
struct FileOpening {
  enum class Access : std::uint8_t { read, write, readWrite };
  Access access = Access::read;
  bool create = false;     // made when missing
  bool exclusive = false;  // with create: an existing file fails (ERROR_FILE_EXISTS)
  bool truncate = false;   // emptied when it exists
};

class FileSystem {
 public:
  using Directory = int;
  using File = int;
  static constexpr Directory kNone = -1;

  virtual ~FileSystem() = default;

  // Opens the directory at path (host form; "." the working directory) as the host
  // resolves it, symbolic links followed.
  virtual Status openNamed(const std::string& path, Directory& directory) = 0;
  // Opens the directory name inside parent without following a symbolic link.
  virtual Status openBelow(Directory parent, const char* name, Directory& directory) = 0;
  // The absolute path of an open directory as the host names it now, without a
  // symbolic link on the way.
  virtual Status pathOf(Directory directory, std::string& path) = 0;
  // Opens the directory at an absolute path without following a symbolic link
  // anywhere on the way (ERROR_PATH_NOT_FOUND where one stands): for when no
  // descriptor is left to hold a parent open.
  virtual Status openPath(const std::string& path, Directory& directory) = 0;
  virtual void close(Directory directory) = 0;
  // Reads every name of directory, in the host's order, showing progress (when
  // given) each batch as it comes.
  virtual Status readNames(Directory directory, DirectoryNames& names, ReadProgress* progress) = 0;
  // The object at name inside directory.
  virtual Status statAt(Directory directory, const char* name, ObjectInfo& info) = 0;
  // The open directory itself.
  virtual Status statDirectory(Directory directory, ObjectInfo& info) = 0;
  // Renames from to to inside directory; never replaces an existing to.
  virtual Status renameAt(Directory directory, const char* from, const char* to) = 0;
  // Renames from to to inside directory, replacing an existing to: only for a
  // target name that no one else can know.
  virtual Status renameOverAt(Directory directory, const char* from, const char* to) = 0;
  // Whether a rename in directory's file system copies the object first (an
  // overlay copies a file of its lower layer up, in full, as a new object).
  virtual bool renameCopies(Directory directory) = 0;
  // Whether directory's file system answers each request over a network or through
  // a daemon (NFS, SMB, FUSE, 9p, ...): there each call waits, and many calls in
  // flight at once are what makes a walk fast.
  virtual bool requestsWait(Directory directory) = 0;
  virtual Status unlinkAt(Directory directory, const char* name) = 0;
  // Makes to a second name of the object from inside directory; never replaces.
  virtual Status linkAt(Directory directory, const char* from, const char* to) = 0;

  // The file services' calls, by path and by open file.
  virtual Status openFile(const std::string& path, const FileOpening& how, File& file) = 0;
  // Up to length bytes; fewer only at the end of the file or on a failure, got
  // telling how many came.
  virtual Status readFile(File file, void* bytes, std::size_t length, std::size_t& got) = 0;
  // All length bytes; fewer only on a failure, wrote telling how many went.
  virtual Status writeFile(File file, const void* bytes, std::size_t length,
                           std::size_t& wrote) = 0;
  // Makes the file size bytes long, cutting it or filling it with zero bytes.
  virtual Status resizeFile(File file, std::uint64_t size) = 0;
  virtual Status describeFile(File file, ObjectInfo& info) = 0;
  // Sets the file's last write, to the nanosecond.
  virtual Status setLastWrite(File file, std::int64_t seconds, std::uint32_t nanoseconds) = 0;
  virtual Status closeFile(File file) = 0;
  virtual Status removePath(const std::string& path) = 0;
  virtual Status renamePath(const std::string& from, const std::string& to) = 0;
  virtual Status linkPath(const std::string& from, const std::string& to) = 0;
  // Makes a new empty file, exclusively, in the host's temporary directory, its
  // name "tmp" and six more characters, readable and writable by its owner only;
  // gives its absolute path.
  virtual Status makeTemporaryFile(std::string& path) = 0;

  // For the list that does not fit in memory: a new file for reading and writing
  // that has no name (O_TMPFILE), in the host's temporary directory, so that
  // nothing is left of it however the program ends; where names that directory.
  // Where the file system cannot make a file without a name, a named one whose
  // name is removed at once.
  virtual Status openScratchFile(File& file, std::string& where) = 0;
  // Up to length bytes from offset; fewer only at the end or on a failure.
  virtual Status readFileAt(File file, std::uint64_t offset, void* bytes, std::size_t length,
                            std::size_t& got) = 0;
  // The memory the run may take, in bytes, as the host bounds it (host/memory_budget.h).
  virtual std::uint64_t memoryBudget() = 0;
};

}  // namespace morva

#endif  // MORVA_HOST_FILE_SYSTEM_H_
