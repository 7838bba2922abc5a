// The file system of this host, through POSIX and Linux calls relative to open
// directory descriptors: openat with O_NOFOLLOW, getdents64, statx, renameat2 with
// RENAME_NOREPLACE, unlinkat, linkat, fstatfs, openat2; and the file services' open,
// read, write, ftruncate, futimens, mkostemp. It holds no state of its own.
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
  Status openFile(const std::string& path, const FileOpening& how, File& file) override;
  Status readFile(File file, void* bytes, std::size_t length, std::size_t& got) override;
  Status writeFile(File file, const void* bytes, std::size_t length, std::size_t& wrote) override;
  Status resizeFile(File file, std::uint64_t size) override;
  Status describeFile(File file, ObjectInfo& info) override;
  Status setLastWrite(File file, std::int64_t seconds, std::uint32_t nanoseconds) override;
  Status closeFile(File file) override;
  Status removePath(const std::string& path) override;
  Status renamePath(const std::string& from, const std::string& to) override;
  Status linkPath(const std::string& from, const std::string& to) override;
  // In TMPDIR, else /tmp; a TMPDIR that is not absolute, or that the program's
  // form could not carry back (it holds "\"), is not used.
  Status makeTemporaryFile(std::string& path) override;
  Status openScratchFile(File& file, std::string& where) override;
  Status readFileAt(File file, std::uint64_t offset, void* bytes, std::size_t length,
                    std::size_t& got) override;
  std::uint64_t memoryBudget() override;
};

// The host's file system. It keeps no state, so one instance serves every caller.
FileSystem& hostFileSystem();

}  // namespace morva

#endif  // MORVA_HOST_POSIX_FILE_SYSTEM_H_
