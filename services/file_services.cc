// The file services other than the search: delete, copy, move, open, read, write,
// close, and the temporary file.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/host_path.h"
#include "search/deletion.h"
#include "search/directory_tree.h"
#include "services/file_services.h"

namespace morva {

namespace {

Status lastError() {
  return Status::fromErrno(errno);
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

Status writeAll(int fd, const char* bytes, std::size_t length, std::size_t& written) {
  written = 0;
  while (written < length) {
    const ssize_t n = ::write(fd, bytes + written, length - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return lastError();
    }
    written += static_cast<std::size_t>(n);
  }
  return Status();
}

}  // namespace

Status DosDelete(const IString& name) {
  std::string hostPath;
  if (Status status = hostPathOf(name.view(), hostPath); !status.ok()) return status;
  if (::unlink(hostPath.c_str()) != 0) return lastError();
  return Status();
}

Status DosDeleteFound(const OriginRef& origin, const IString& name, const FileIdentity& identity) {
  if (!origin) return Status(ERROR_INVALID_PARAMETER, "no directory given");
  Deletion deletion(*origin->rootState().fileSystem, 1);
  std::string keptAs;
  return deletion.remove(origin, name.view(), identity, keptAs);
}

Status DosCopy(const IString& source, const IString& target, ULONG option) {
  std::string from;
  std::string to;
  if (Status status = hostPathOf(source.view(), from); !status.ok()) return status;
  if (Status status = hostPathOf(target.view(), to); !status.ok()) return status;
  Descriptor in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) return lastError();
  struct stat sourceInfo {};
  if (::fstat(in.get(), &sourceInfo) != 0) return lastError();
  if (!S_ISREG(sourceInfo.st_mode)) return Status(ERROR_ACCESS_DENIED, "not a file");
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | ((option & DCPY_EXISTING) ? 0 : O_EXCL);
  Descriptor out(::open(to.c_str(), flags, 0666));
  if (out.get() < 0) return lastError();
  // Emptying the target only after it is known not to be the source itself.
  struct stat targetInfo {};
  if (::fstat(out.get(), &targetInfo) != 0) return lastError();
  if (targetInfo.st_dev == sourceInfo.st_dev && targetInfo.st_ino == sourceInfo.st_ino) {
    return Status(ERROR_SHARING_VIOLATION, "source and target are the same file");
  }
  if (::ftruncate(out.get(), 0) != 0) return lastError();
  static char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(in.get(), buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return lastError();
    }
    std::size_t written = 0;
    if (Status status = writeAll(out.get(), buffer, static_cast<std::size_t>(n), written);
        !status.ok()) {
      return status;
    }
  }
  const struct timespec times[2] = {{0, UTIME_OMIT}, sourceInfo.st_mtim};
  if (::futimens(out.get(), times) != 0) return lastError();
  if (::close(out.release()) != 0) return lastError();
  return Status();
}

Status DosMove(const IString& oldName, const IString& newName) {
  std::string from;
  std::string to;
  if (Status status = hostPathOf(oldName.view(), from); !status.ok()) return status;
  if (Status status = hostPathOf(newName.view(), to); !status.ok()) return status;
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return Status();
  }
  if (errno != EINVAL) return lastError();
  // A file system without RENAME_NOREPLACE: a hard link never replaces either.
  if (::link(from.c_str(), to.c_str()) != 0) return lastError();
  if (::unlink(from.c_str()) != 0) {
    const Status status = lastError();
    ::unlink(to.c_str());
    return status;
  }
  return Status();
}

Status DosOpen(const IString& name, HFILE& file, ULONG& action, std::uint64_t initialSize,
               ULONG /*attribute*/, ULONG openFlags, ULONG openMode,
               const void* /*extendedAttributes*/) {
  file = -1;
  action = 0;
  std::string path;
  if (Status status = hostPathOf(name.view(), path); !status.ok()) return status;
  int access = O_RDONLY;
  switch (openMode & 0x7) {
    case OPEN_ACCESS_READONLY:
      break;
    case OPEN_ACCESS_WRITEONLY:
      access = O_WRONLY;
      break;
    case OPEN_ACCESS_READWRITE:
      access = O_RDWR;
      break;
    default:
      return Status(ERROR_INVALID_PARAMETER, "invalid access mode");
  }
  const ULONG ifExists = openFlags & 0x0F;
  const bool createIfNew = (openFlags & 0xF0) == OPEN_ACTION_CREATE_IF_NEW;
  const int base = access | O_CLOEXEC | O_NOCTTY;
  int fd = -1;
  if (createIfNew) {
    fd = ::open(path.c_str(), base | O_CREAT | O_EXCL, 0666);
    if (fd >= 0) {
      action = FILE_CREATED;
    } else if (errno != EEXIST) {
      return lastError();
    }
  }
  if (fd < 0) {
    if (ifExists == OPEN_ACTION_FAIL_IF_EXISTS) {
      if (!createIfNew) return Status(ERROR_OPEN_FAILED, "nothing to do for that file");
      return Status::fromErrno(EEXIST);
    }
    if (ifExists != OPEN_ACTION_OPEN_IF_EXISTS && ifExists != OPEN_ACTION_REPLACE_IF_EXISTS) {
      return Status(ERROR_INVALID_PARAMETER, "invalid open flags");
    }
    const bool replace = ifExists == OPEN_ACTION_REPLACE_IF_EXISTS;
    fd = ::open(path.c_str(), base | (replace ? O_TRUNC : 0));
    if (fd < 0) return lastError();
    action = replace ? FILE_TRUNCATED : FILE_EXISTED;
  }
  Descriptor opened(fd);
  if (action != FILE_EXISTED && initialSize != 0 &&
      ::ftruncate(fd, static_cast<off_t>(initialSize)) != 0) {
    return lastError();
  }
  file = opened.release();
  return Status();
}

Status DosRead(HFILE file, void* buffer, ULONG length, ULONG& actual) {
  actual = 0;
  auto* bytes = static_cast<char*>(buffer);
  while (actual < length) {
    const ssize_t n = ::read(file, bytes + actual, length - actual);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return lastError();
    }
    actual += static_cast<ULONG>(n);
  }
  return Status();
}

Status DosWrite(HFILE file, const void* buffer, ULONG length, ULONG& actual) {
  std::size_t written = 0;
  Status status = writeAll(file, static_cast<const char*>(buffer), length, written);
  actual = static_cast<ULONG>(written);
  return status;
}

Status DosClose(HFILE file) {
  if (::close(file) != 0) return lastError();
  return Status();
}

Status DosCreateTemporaryFile(IString& name) {
  // A directory whose host path the program's form could not carry back is not used.
  const char* directory = std::getenv("TMPDIR");
  if (directory == nullptr || directory[0] != '/' || std::strchr(directory, '\\') != nullptr) {
    directory = "/tmp";
  }
  std::string path(directory);
  while (path.size() > 1 && path.back() == '/')
    path.pop_back();
  if (path != "/") path += '/';
  path += "tmpXXXXXX";
  const int fd = ::mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0) return lastError();
  ::close(fd);
  name = programNameOf(path);
  return Status();
}

}  // namespace morva
