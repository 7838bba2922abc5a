// The file services other than the search: delete, copy, move, open, read, write,
// close, and the temporary file, over the file-system seam.

#include <memory>
#include <string>

#include "host/host_path.h"
#include "search/deletion.h"
#include "search/directory_tree.h"
#include "services/file_services.h"

namespace morva {

namespace {

// A file opened through the seam, closed when it goes unless released.
class OpenedFile {
 public:
  // Owns one descriptor, with -1 meaning none. Copies are deleted so a descriptor is never closed
  // twice, and every early return of the services below closes what they opened.
  OpenedFile(FileSystem& fileSystem, FileSystem::File file)
      : fileSystem_(fileSystem), file_(file) {}
  OpenedFile(const OpenedFile&) = delete;
  OpenedFile& operator=(const OpenedFile&) = delete;
  ~OpenedFile() {
    // The close status is dropped: this runs on error paths that already return their own status.
    if (file_ >= 0) static_cast<void>(fileSystem_.closeFile(file_));
  }
  FileSystem::File get() const { return file_; }
  // Hands the descriptor to the caller, who must close it from then on.
  FileSystem::File release() {
    const FileSystem::File file = file_;
    file_ = -1;
    return file;
  }

 private:
  FileSystem& fileSystem_;
  FileSystem::File file_;
};

// The pieces a copy moves at a time; on the heap, not on a stack.
constexpr std::size_t kCopyPiece = 64 * 1024;

}  // namespace

Status DosDelete(const IString& name, FileSystem& fileSystem) {
  std::string path;
  if (Status status = hostPathOf(name.view(), path); !status.ok()) return status;
  return fileSystem.removePath(path);
}

Status DosDeleteFound(const OriginRef& origin, const IString& name, const FileIdentity& identity) {
  if (!origin) return Status(ERROR_INVALID_PARAMETER, "no directory given");
  // The file system is the one of the root that the origin was found under, not one passed in. The
  // name it was kept as is dropped.
  Deletion deletion(*origin->rootState().fileSystem, 1);
  std::string keptAs;
  return deletion.remove(origin, name.view(), identity, keptAs);
}

Status DosCopy(const IString& source, const IString& target, ULONG option, FileSystem& fileSystem) {
  std::string from;
  std::string to;
  if (Status status = hostPathOf(source.view(), from); !status.ok()) return status;
  if (Status status = hostPathOf(target.view(), to); !status.ok()) return status;
  FileSystem::File file = -1;
  // Kind and identity are taken from the opened descriptor, so they describe what is actually read
  // rather than what the path names later.
  if (Status status = fileSystem.openFile(from, FileOpening{}, file); !status.ok()) return status;
  const OpenedFile in(fileSystem, file);
  ObjectInfo sourceInfo;
  if (Status status = fileSystem.describeFile(in.get(), sourceInfo); !status.ok()) return status;
  if (sourceInfo.kind != ObjectInfo::Kind::file) return Status(ERROR_ACCESS_DENIED, "not a file");
  FileOpening writing;
  writing.access = FileOpening::Access::write;
  writing.create = true;
  // Without DCPY_EXISTING the create is exclusive, so an existing target fails the copy. With it,
  // the target is opened as is and emptied only below.
  writing.exclusive = (option & DCPY_EXISTING) == 0;
  if (Status status = fileSystem.openFile(to, writing, file); !status.ok()) return status;
  OpenedFile out(fileSystem, file);
  // Emptying the target only after it is known not to be the source itself.
  ObjectInfo targetInfo;
  if (Status status = fileSystem.describeFile(out.get(), targetInfo); !status.ok()) return status;
  // For example, copying onto a hard link of the source with DCPY_EXISTING gives the same device
  // and inode, and emptying it would destroy the data before it is read.
  if (targetInfo.identity.device == sourceInfo.identity.device &&
      targetInfo.identity.inode == sourceInfo.identity.inode) {
    return Status(ERROR_SHARING_VIOLATION, "source and target are the same file");
  }
  if (Status status = fileSystem.resizeFile(out.get(), 0); !status.ok()) return status;
  const std::unique_ptr<char[]> buffer(new char[kCopyPiece]);
  for (;;) {
    std::size_t got = 0;
    if (Status status = fileSystem.readFile(in.get(), buffer.get(), kCopyPiece, got);
        !status.ok()) {
      return status;
    }
    // A read of 0 bytes is end of file.
    if (got == 0) break;
    std::size_t wrote = 0;
    if (Status status = fileSystem.writeFile(out.get(), buffer.get(), got, wrote); !status.ok()) {
      return status;
    }
  }
  // The stamp is set after the last write, which would otherwise move it. Nanoseconds are carried
  // too.
  if (Status status =
          fileSystem.setLastWrite(out.get(), sourceInfo.lastWrite, sourceInfo.lastWriteNanoseconds);
      !status.ok()) {
    return status;
  }
  // Closing through release() returns the close status, which the destructor would drop.
  return fileSystem.closeFile(out.release());
}

Status DosMove(const IString& oldName, const IString& newName, FileSystem& fileSystem) {
  std::string from;
  std::string to;
  if (Status status = hostPathOf(oldName.view(), from); !status.ok()) return status;
  if (Status status = hostPathOf(newName.view(), to); !status.ok()) return status;
  const Status renamed = fileSystem.renamePath(from, to);
  // Success and every failure except ERROR_INVALID_PARAMETER are final.
  if (renamed.code() != ERROR_INVALID_PARAMETER) return renamed;
  // A file system that cannot promise not to replace: a hard link never replaces.
  if (Status status = fileSystem.linkPath(from, to); !status.ok()) return status;
  if (Status status = fileSystem.removePath(from); !status.ok()) {
    // This undoes the link so the file keeps only its old name. The status of the undo is dropped
    // in favour of the first failure.
    static_cast<void>(fileSystem.removePath(to));
    return status;
  }
  return Status();
}

Status DosOpen(const IString& name, HFILE& file, ULONG& action, std::uint64_t initialSize,
               ULONG /*attribute*/, ULONG openFlags, ULONG openMode,
               const void* /*extendedAttributes*/, FileSystem& fileSystem) {
  file = -1;
  action = 0;
  std::string path;
  if (Status status = hostPathOf(name.view(), path); !status.ok()) return status;
  FileOpening how;
  // The low three bits of the mode choose the access. Other values are refused.
  switch (openMode & 0x7) {
    case OPEN_ACCESS_READONLY:
      break;
    case OPEN_ACCESS_WRITEONLY:
      how.access = FileOpening::Access::write;
      break;
    case OPEN_ACCESS_READWRITE:
      how.access = FileOpening::Access::readWrite;
      break;
    default:
      return Status(ERROR_INVALID_PARAMETER, "invalid access mode");
  }
  // The low nibble says what to do when the file exists, the high nibble what to do when it does
  // not.
  const ULONG ifExists = openFlags & 0x0F;
  const bool createIfNew = (openFlags & 0xF0) == OPEN_ACTION_CREATE_IF_NEW;
  FileSystem::File opened = -1;
  if (createIfNew) {
    FileOpening creating = how;
    creating.create = true;
    creating.exclusive = true;
    // An exclusive create tells a new file from an existing one in one call. ERROR_FILE_EXISTS
    // falls through to the existing-file rules below.
    const Status status = fileSystem.openFile(path, creating, opened);
    if (status.ok()) {
      action = FILE_CREATED;
    } else if (status.code() != ERROR_FILE_EXISTS) {
      return status;
    }
  }
  if (opened < 0) {
    if (ifExists == OPEN_ACTION_FAIL_IF_EXISTS) {
      // Neither creating nor opening was asked for.
      if (!createIfNew) return Status(ERROR_OPEN_FAILED, "nothing to do for that file");
      return Status(ERROR_FILE_EXISTS, "File exists");
    }
    if (ifExists != OPEN_ACTION_OPEN_IF_EXISTS && ifExists != OPEN_ACTION_REPLACE_IF_EXISTS) {
      return Status(ERROR_INVALID_PARAMETER, "invalid open flags");
    }
    how.truncate = ifExists == OPEN_ACTION_REPLACE_IF_EXISTS;
    if (Status status = fileSystem.openFile(path, how, opened); !status.ok()) return status;
    action = how.truncate ? FILE_TRUNCATED : FILE_EXISTED;
  }
  OpenedFile held(fileSystem, opened);
  // Only a created or truncated file is sized. For example, replacing with initialSize 4096
  // truncates the file and then grows it to 4096, while opening an existing file leaves it as is.
  if (action != FILE_EXISTED && initialSize != 0) {
    if (Status status = fileSystem.resizeFile(opened, initialSize); !status.ok()) return status;
  }
  // From here the caller owns the descriptor. Any failure before this line closes it through held.
  file = held.release();
  return Status();
}

Status DosRead(HFILE file, void* buffer, ULONG length, ULONG& actual, FileSystem& fileSystem) {
  std::size_t got = 0;
  const Status status = fileSystem.readFile(file, buffer, length, got);
  // actual is set even when the read fails, to what the file system reported.
  actual = static_cast<ULONG>(got);
  return status;
}

Status DosWrite(HFILE file, const void* buffer, ULONG length, ULONG& actual,
                FileSystem& fileSystem) {
  std::size_t wrote = 0;
  const Status status = fileSystem.writeFile(file, buffer, length, wrote);
  actual = static_cast<ULONG>(wrote);
  return status;
}

Status DosClose(HFILE file, FileSystem& fileSystem) {
  return fileSystem.closeFile(file);
}

Status DosCreateTemporaryFile(IString& name, FileSystem& fileSystem) {
  std::string path;
  if (Status status = fileSystem.makeTemporaryFile(path); !status.ok()) return status;
  // The host path of the new file is handed back in program form.
  name = programNameOf(path);
  return Status();
}

}  // namespace morva
