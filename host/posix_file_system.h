// The file system of this host, through POSIX and Linux calls relative to open
// directory descriptors: openat with O_NOFOLLOW, getdents64, statx, renameat2 with
// RENAME_NOREPLACE, unlinkat, linkat, fstatfs, openat2. It holds no state of its own.
#ifndef MORVA_HOST_POSIX_FILE_SYSTEM_H_
#define MORVA_HOST_POSIX_FILE_SYSTEM_H_

#include "host/file_system.h"

namespace morva {

class PosixFileSystem : public FileSystem {
 public:
  Status openNamed(const std::string& path, Directory& directory) override;
  Status openBelow(Directory parent, const char* name, Directory& directory) override;
  Status pathOf(Directory directory, std::string& path) override;
  Status openPath(const std::string& path, Directory& directory) override;
  void close(Directory directory) override;
  Status readNames(Directory directory, DirectoryNames& names, ReadProgress* progress) override;
  Status statAt(Directory directory, const char* name, ObjectInfo& info) override;
  Status statDirectory(Directory directory, ObjectInfo& info) override;
  Status renameAt(Directory directory, const char* from, const char* to) override;
  Status renameOverAt(Directory directory, const char* from, const char* to) override;
  bool renameCopies(Directory directory) override;
  bool requestsWait(Directory directory) override;
  Status unlinkAt(Directory directory, const char* name) override;
  Status linkAt(Directory directory, const char* from, const char* to) override;
};

// The host's file system. It keeps no state, so one instance serves every caller.
FileSystem& hostFileSystem();

}  // namespace morva

#endif  // MORVA_HOST_POSIX_FILE_SYSTEM_H_
