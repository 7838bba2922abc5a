/*
 * Implements the FileSystem interface with Linux system calls. Directories are open descriptors,
 * opened by name, below a parent without following a link, or along a path that contains no link
 * at all. Their names come from getdents64 and their metadata from statx, turned into ObjectInfo
 * and a FileIdentity. Files are plain descriptors, with read and write loops that absorb short
 * transfers and EINTR; scratch files have no name where the file system allows it, and the memory
 * budget comes from host/memory_budget. hostFileSystem hands out one shared instance.
 */
#include "host/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "host/memory_budget.h"

namespace morva {

namespace {

// The record getdents64 fills. Records are packed one after another, each d_reclen bytes long,
// with d_name a NUL-terminated name that runs past its declared single char.
struct LinuxDirent64 {
  std::uint64_t d_ino;
  std::int64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[1];
};

// DT_UNKNOWN and any value not listed map to unknown.
DirectoryNames::Type typeOf(unsigned char type) {
  switch (type) {
    case DT_REG:
      return DirectoryNames::Type::file;
    case DT_DIR:
      return DirectoryNames::Type::directory;
    case DT_LNK:
      return DirectoryNames::Type::link;
    case DT_FIFO:
    case DT_SOCK:
    case DT_CHR:
    case DT_BLK:
      return DirectoryNames::Type::other;
    default:
      return DirectoryNames::Type::unknown;
  }
}

// Never follows a final link or triggers an automount; flags adds AT_EMPTY_PATH when the
// descriptor itself is described. stx_blocks counts 512-byte units, so allocated is in bytes.
Status statxAt(int fd, const char* name, int flags, ObjectInfo& info) {
  struct statx found {};
  if (::statx(fd, name, flags | AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_SYNC_AS_STAT,
              STATX_BASIC_STATS | STATX_BTIME, &found) != 0) {
    return Status::fromErrno(errno);
  }
  const unsigned mode = found.stx_mode;
  info.kind = S_ISREG(mode)   ? ObjectInfo::Kind::file
              : S_ISDIR(mode) ? ObjectInfo::Kind::directory
              : S_ISLNK(mode) ? ObjectInfo::Kind::link
                              : ObjectInfo::Kind::other;
  info.ownerMayWrite = (mode & S_IWUSR) != 0;
  info.size = found.stx_size;
  info.allocated = found.stx_blocks * 512;
  info.lastWrite = found.stx_mtime.tv_sec;
  info.lastWriteNanoseconds = found.stx_mtime.tv_nsec;
  info.lastAccess = found.stx_atime.tv_sec;
  info.hasBirth = (found.stx_mask & STATX_BTIME) != 0;
  info.birth = info.hasBirth ? found.stx_btime.tv_sec : 0;
  // As st_dev gives it; with the kernel's 12-bit major and 20-bit minor numbers
  // it fits in 32 bits.
  info.identity.device =
      static_cast<std::uint32_t>(makedev(found.stx_dev_major, found.stx_dev_minor));
  info.identity.inode = found.stx_ino;
  // The birth time in nanoseconds where the file system gives one, so 2 s and 5 ns make
  // 2000000005. Otherwise a non-directory uses its size and last write, and a directory without a
  // birth time keeps whatever identity.birth held.
  if (info.hasBirth) {
    info.identity.birth = FileIdentity::birthWord(
        static_cast<std::uint64_t>(found.stx_btime.tv_sec) * 1000000000u + found.stx_btime.tv_nsec);
  } else if (info.kind != ObjectInfo::Kind::directory) {
    info.identity.birth = FileIdentity::contentWord(
        info.size,
        static_cast<std::uint64_t>(found.stx_mtime.tv_sec) * 1000000000u + found.stx_mtime.tv_nsec);
  }
  return Status();
}

// A directory that is missing reads as a path not found, as the search reports it.
Status openFailure(int err) {
  return err == ENOENT ? Status(ERROR_PATH_NOT_FOUND, strerrordesc_np(err))
                       : Status::fromErrno(err);
}

// Reads until length bytes came or the file ended, across short reads and
// signals; readSome(to, want, done) reads once, done bytes already in.
template <typename ReadSome>
Status readFully(void* bytes, std::size_t length, std::size_t& got, ReadSome readSome) {
  // End of file ends the loop with success and got short of length. An error returns with got
  // counting the bytes already read.
  got = 0;
  auto* at = static_cast<char*>(bytes);
  while (got < length) {
    const ssize_t n = readSome(at + got, length - got, got);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return Status::fromErrno(errno);
    }
    got += static_cast<std::size_t>(n);
  }
  return Status();
}

}  // namespace

// One instance, made on the first call.
FileSystem& hostFileSystem() {
  static PosixFileSystem host;
  return host;
}

// Unlike openBelow and openPath, this follows links anywhere in the path.
Status PosixFileSystem::openNamed(const std::string& path, Directory& directory) {
  directory = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return directory >= 0 ? Status() : openFailure(errno);
}

// O_NOFOLLOW makes a link named by name fail with ELOOP, and O_DIRECTORY makes a file fail with
// ENOTDIR.
Status PosixFileSystem::openBelow(Directory parent, const char* name, Directory& directory) {
  directory = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (directory >= 0) return Status();
  const int err = errno;
  // A symbolic link or a file where a directory was asked for.
  if (err == ELOOP || err == ENOTDIR) return Status(ERROR_PATH_NOT_FOUND, strerrordesc_np(ENOTDIR));
  return Status::fromErrno(err);
}

// Reads the descriptor's path from /proc/self/fd. readlink does not end the text with NUL, and a
// result that fills the buffer may have been cut, so it counts as too long, as does a target that
// is not an absolute path.
Status PosixFileSystem::pathOf(Directory directory, std::string& path) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", directory);
  char target[PATH_MAX];
  const ssize_t n = ::readlink(link, target, sizeof target);
  if (n < 0) return Status::fromErrno(errno);
  if (static_cast<std::size_t>(n) >= sizeof target || target[0] != '/') {
    return Status::fromErrno(ENAMETOOLONG);
  }
  path.assign(target, static_cast<std::size_t>(n));
  return Status();
}

// openat2 is called through syscall. RESOLVE_NO_SYMLINKS refuses a link in any component of the
// path, not only the last, and a missing directory reads as path not found through openFailure.
Status PosixFileSystem::openPath(const std::string& path, Directory& directory) {
  struct open_how how {};
  how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  const long fd = ::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how);
  directory = static_cast<Directory>(fd);
  if (fd >= 0) return Status();
  const int err = errno;
  if (err == ELOOP || err == ENOTDIR) return Status(ERROR_PATH_NOT_FOUND, strerrordesc_np(ENOTDIR));
  return openFailure(err);
}

// A negative descriptor is passed over.
void PosixFileSystem::close(Directory directory) {
  if (directory >= 0) ::close(directory);
}

Status PosixFileSystem::readNames(Directory directory, DirectoryNames& names,
                                  ReadProgress* progress) {
  // Large reads take few calls on a large directory. The buffer is on the heap, not
  // on a thread's stack, and the read's own (a thread's own, kept between reads,
  // would need a destructor registered at the thread's exit, which glibc ends the
  // program for when it finds no memory to register it).
  constexpr std::size_t kBuffer = 64 * 1024;
  // An array of 64-bit words, so that the records, which hold 64-bit fields, start aligned.
  const std::unique_ptr<std::uint64_t[]> held(new std::uint64_t[kBuffer / 8]);
  char* const buffer = reinterpret_cast<char*>(held.get());
  // A descriptor read before stands where that read ended, at the end or, where it
  // was cut short, anywhere: every read starts at the beginning.
  if (::lseek(directory, 0, SEEK_SET) != 0) return Status::fromErrno(errno);
  for (;;) {
    // Returns 0 once the directory has been read to its end; each call continues where the
    // previous one stopped.
    const long got = ::syscall(SYS_getdents64, directory, buffer, kBuffer);
    if (got == 0) return Status();
    if (got < 0) {
      if (errno == EINTR) continue;
      return Status::fromErrno(errno);
    }
    // Every record goes to names, including any . and .. the kernel returns. The offset moves on
    // by d_reclen before the name is used.
    for (long at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const LinuxDirent64*>(buffer + at);
      at += entry->d_reclen;
      names.add(entry->d_name, typeOf(entry->d_type));
    }
    // Progress is told after each batch, with all the names read so far.
    if (progress != nullptr) progress->batchRead(names);
  }
}

Status PosixFileSystem::statAt(Directory directory, const char* name, ObjectInfo& info) {
  return statxAt(directory, name, 0, info);
}

// AT_EMPTY_PATH with an empty name describes the open directory itself.
Status PosixFileSystem::statDirectory(Directory directory, ObjectInfo& info) {
  return statxAt(directory, "", AT_EMPTY_PATH, info);
}

Status PosixFileSystem::renameAt(Directory directory, const char* from, const char* to) {
  // RENAME_NOREPLACE makes the rename fail with EEXIST when to exists, whereas renameOverAt
  // replaces it.
  if (::renameat2(directory, from, directory, to, RENAME_NOREPLACE) != 0) {
    return Status::fromErrno(errno);
  }
  return Status();
}

Status PosixFileSystem::renameOverAt(Directory directory, const char* from, const char* to) {
  if (::renameat(directory, from, directory, to) != 0) return Status::fromErrno(errno);
  return Status();
}

// True for FUSE and network file systems, going by the file system type fstatfs reports. A failed
// fstatfs gives false.
bool PosixFileSystem::requestsWait(Directory directory) {
  struct statfs found {};
  if (::fstatfs(directory, &found) != 0) return false;
  switch (static_cast<unsigned long>(found.f_type)) {
    case FUSE_SUPER_MAGIC:
    case NFS_SUPER_MAGIC:
    case SMB_SUPER_MAGIC:
    case CIFS_SUPER_MAGIC:
    case SMB2_SUPER_MAGIC:
    case V9FS_MAGIC:
    case CEPH_SUPER_MAGIC:
    case AFS_SUPER_MAGIC:
    case CODA_SUPER_MAGIC:
      return true;
    default:
      return false;
  }
}

bool PosixFileSystem::renameCopies(Directory directory) {
  struct statfs found {};
  // Only an overlay mount answers true.
  return ::fstatfs(directory, &found) == 0 && found.f_type == OVERLAYFS_SUPER_MAGIC;
}

Status PosixFileSystem::unlinkAt(Directory directory, const char* name) {
  if (::unlinkat(directory, name, 0) != 0) return Status::fromErrno(errno);
  return Status();
}

Status PosixFileSystem::linkAt(Directory directory, const char* from, const char* to) {
  // With flags 0, when from is a link, the new name goes to the link itself, not its target.
  if (::linkat(directory, from, directory, to, 0) != 0) return Status::fromErrno(errno);
  return Status();
}

Status PosixFileSystem::openFile(const std::string& path, const FileOpening& how, File& file) {
  int flags = O_CLOEXEC | O_NOCTTY;
  switch (how.access) {
    case FileOpening::Access::read:
      flags |= O_RDONLY;
      break;
    case FileOpening::Access::write:
      flags |= O_WRONLY;
      break;
    case FileOpening::Access::readWrite:
      flags |= O_RDWR;
      break;
  }
  if (how.create) flags |= O_CREAT;
  if (how.exclusive) flags |= O_EXCL;
  if (how.truncate) flags |= O_TRUNC;
  // Mode 0666 applies only when the file is created, less the process's umask.
  file = ::open(path.c_str(), flags, 0666);
  return file >= 0 ? Status() : Status::fromErrno(errno);
}

Status PosixFileSystem::readFile(File file, void* bytes, std::size_t length, std::size_t& got) {
  // Reads from the descriptor's current position, which moves on by what was read.
  return readFully(bytes, length, got, [file](char* to, std::size_t want, std::size_t) {
    return ::read(file, to, want);
  });
}

Status PosixFileSystem::writeFile(File file, const void* bytes, std::size_t length,
                                  std::size_t& wrote) {
  wrote = 0;
  const auto* at = static_cast<const char*>(bytes);
  // Loops over short writes; an error returns with wrote counting the bytes already written.
  while (wrote < length) {
    const ssize_t n = ::write(file, at + wrote, length - wrote);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Status::fromErrno(errno);
    }
    wrote += static_cast<std::size_t>(n);
  }
  return Status();
}

Status PosixFileSystem::resizeFile(File file, std::uint64_t size) {
  // Grows the file with zero bytes or cuts it down to size.
  if (::ftruncate(file, static_cast<off_t>(size)) != 0) return Status::fromErrno(errno);
  return Status();
}

Status PosixFileSystem::describeFile(File file, ObjectInfo& info) {
  return statxAt(file, "", AT_EMPTY_PATH, info);
}

Status PosixFileSystem::setLastWrite(File file, std::int64_t seconds, std::uint32_t nanoseconds) {
  // UTIME_OMIT leaves the access time alone, so only the last-write time is set.
  const struct timespec times[2] = {{0, UTIME_OMIT},
                                    {static_cast<time_t>(seconds), static_cast<long>(nanoseconds)}};
  if (::futimens(file, times) != 0) return Status::fromErrno(errno);
  return Status();
}

Status PosixFileSystem::closeFile(File file) {
  if (::close(file) != 0) return Status::fromErrno(errno);
  return Status();
}

Status PosixFileSystem::removePath(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return Status::fromErrno(errno);
  return Status();
}

Status PosixFileSystem::renamePath(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
    return Status::fromErrno(errno);
  }
  return Status();
}

Status PosixFileSystem::linkPath(const std::string& from, const std::string& to) {
  if (::link(from.c_str(), to.c_str()) != 0) return Status::fromErrno(errno);
  return Status();
}

namespace {

// The host's temporary directory: TMPDIR, unless it is not absolute or the
// program's form could not carry it back (it holds "\\"); else /tmp.
std::string temporaryDirectory() {
  const char* directory = std::getenv("TMPDIR");
  if (directory == nullptr || directory[0] != '/' || std::strchr(directory, '\\') != nullptr) {
    directory = "/tmp";
  }
  return directory;
}

}  // namespace

// where is set to the directory even when opening fails. O_TMPFILE makes a file with no name in
// that directory, gone when its last descriptor closes.
Status PosixFileSystem::openScratchFile(File& file, std::string& where) {
  where = temporaryDirectory();
  file = ::open(where.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (file >= 0) return Status();
  // A file system that cannot make a file without a name (vfat, an overlay before
  // Linux 6.6, some network file systems; EISDIR where the kernel does not know
  // O_TMPFILE): a named one, its name removed at once.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return Status::fromErrno(errno);
  std::string path = where;
  // mkostemp replaces the six X's in place in path's buffer and creates the file with mode 0600.
  if (path.back() != '/') path += '/';
  path += "morva-scratch-XXXXXX";
  file = ::mkostemp(path.data(), O_CLOEXEC);
  if (file < 0) return Status::fromErrno(errno);
  // Once the name is removed, only the descriptor reaches the file. If removing it fails, the
  // descriptor is closed and file is set to -1.
  if (::unlink(path.c_str()) != 0) {
    const int err = errno;
    ::close(file);
    file = -1;
    return Status::fromErrno(err);
  }
  return Status();
}

Status PosixFileSystem::readFileAt(File file, std::uint64_t offset, void* bytes, std::size_t length,
                                   std::size_t& got) {
  return readFully(bytes, length, got,
                   [file, offset](char* to, std::size_t want, std::size_t done) {
                     // pread starts at offset plus the bytes already read, so a retried or short
                     // read continues where it stopped without moving the descriptor's position.
                     return ::pread(file, to, want, static_cast<off_t>(offset + done));
                   });
}

std::uint64_t PosixFileSystem::memoryBudget() {
  // Reads the host afresh on every call.
  return hostMemoryBudget();
}

Status PosixFileSystem::makeTemporaryFile(std::string& path) {
  path = temporaryDirectory();
  // Trailing slashes go but a lone "/" stays, so /tmp/ gives /tmp/tmpXXXXXX and / gives
  // /tmpXXXXXX.
  while (path.size() > 1 && path.back() == '/')
    path.pop_back();
  if (path != "/") path += '/';
  path += "tmpXXXXXX";
  const int fd = ::mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0) return Status::fromErrno(errno);
  ::close(fd);
  return Status();
}

}  // namespace morva
