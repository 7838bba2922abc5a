// A file system held in memory, for tests: a tree of files, directories, symbolic
// links and other objects with chosen sizes, stamps and birth times, whose names a
// directory read returns in the order they were made; faults injected by path and
// operation, actions run just before an operation (to race it), a limit on open
// directories, and a record of what was removed. Threads may share it.
#ifndef MORVA_TESTS_SUPPORT_MEMORY_FILE_SYSTEM_H_
#define MORVA_TESTS_SUPPORT_MEMORY_FILE_SYSTEM_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "host/file_system.h"

namespace morva::testing {

class MemoryFileSystem : public FileSystem {
 public:
  enum class Operation { open, read, stat, rename, unlink, link, write };

  MemoryFileSystem();
  ~MemoryFileSystem() override;

  // Paths are "/"-separated below the root ("a/b.txt"); the directories on the way
  // are made as needed. The working directory is the root unless workIn() says
  // otherwise.
  void file(const std::string& path, std::uint64_t size = 0, std::int64_t lastWrite = 0);
  void directory(const std::string& path);
  void link(const std::string& path, const std::string& target);
  // A FIFO, a socket or a device: an object that is none of the others.
  void special(const std::string& path);
  // Like the host's rename and unlink (rename replaces), by full path.
  void move(const std::string& from, const std::string& to);
  void erase(const std::string& path);
  // Deletes the file at path and makes a new one there that reuses its inode
  // number, as a host may; only the birth time tells them apart.
  void recreate(const std::string& path);
  bool exists(const std::string& path) const;
  // Makes the directory at path (below the root) the working directory, from
  // which a relative path that the program opens is taken.
  void workIn(const std::string& path) { working_ = path; }

  // Whether the file system keeps birth times (it does unless told otherwise).
  void keepBirthTimes(bool kept) { birthTimes_ = kept; }
  // Whether an object's inode number follows the path it is found at, as a network
  // client that knows only paths (sshfs) numbers them: an object moved to where
  // another stood takes that one's number (they follow the object unless told).
  void numberInodesByPath(bool byPath) { inodesByPath_ = byPath; }
  // Whether a directory read tells the type of each entry (it does unless told).
  void tellTypes(bool told) { typesTold_ = told; }
  // Whether a directory read gives the names in descending byte order, as far
  // from the order of a sorted listing as a host can be (it reads ascending).
  void readDescending(bool descending) { descending_ = descending; }
  // How renames behave, as on the host's file systems: refusing RENAME_NOREPLACE
  // with EINVAL (FUSE, network clients); copying the object to a new one first, with
  // a new birth time (an overlay's lower layer); failing with ENOSPC while the disk
  // is full (btrfs). The disk stays full until the first unlink frees room.
  void refuseRenameFlags(bool refused) { refuseRenameFlags_ = refused; }
  void renameCopies(bool copies) { renameCopies_ = copies; }
  void fillDisk() { diskFull_ = true; }
  // Whether it says its requests wait, as a network file system's do.
  void answerSlowly(bool slow) { slow_ = slow; }
  // Every name in the directory at path, hidden ones included, in the order made.
  std::vector<std::string> names(const std::string& path) const;
  // The operation on path fails with the host error err, every time; a path that
  // ends in "*" stands for every path that begins with the rest.
  void fail(Operation operation, const std::string& path, int err);
  // The operation on path is done and then reports the host error err, as a
  // network client does when the connection drops after the server did the work
  // and before its answer came.
  void failAfterDoing(Operation operation, const std::string& path, int err);
  // Whether the file system refuses hard links (EPERM), as some FUSE file systems do.
  void refuseLinks(bool refused) { refuseLinks_ = refused; }
  // Reads (or writes) of the file at path fail with err once bytes of them have
  // gone: a disk that fails halfway, a disk that fills during a copy.
  void failAfterBytes(Operation operation, const std::string& path, std::uint64_t bytes, int err);
  // The bytes of the file at path (a file made with a size and no content reads as
  // zero bytes).
  std::string content(const std::string& path) const;
  void fileWithContent(const std::string& path, const std::string& content,
                       std::int64_t lastWrite = 0);
  // Runs action just before every operation on path (as above), until told
  // otherwise by another call with no action.
  void beforeEach(Operation operation, const std::string& path, std::function<void()> action);
  // Runs action once, just before the next operation on path (or, as above, on a
  // path that begins with the rest of a path that ends in "*").
  void before(Operation operation, const std::string& path, std::function<void()> action);
  // At most limit directories open at once; one more fails with EMFILE.
  void limitOpenDirectories(std::size_t limit) { limit_ = limit; }
  std::size_t openDirectories() const {
    const std::lock_guard lock(mutex_);
    return handles_.size();
  }
  // How many directories were opened since the file system was made.
  std::size_t directoriesOpened() const {
    const std::lock_guard lock(mutex_);
    return opened_;
  }
  std::size_t mostOpenDirectories() const {
    const std::lock_guard lock(mutex_);
    return mostOpen_;
  }
  // The objects unlinked, in order, each by the path it was made at (a file made
  // anew by recreate() as "PATH (made anew)").
  const std::vector<std::string>& removed() const { return removed_; }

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
  bool requestsWait(Directory) override { return slow_; }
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
  // In the directory "tmp" below the root.
  Status makeTemporaryFile(std::string& path) override;
  // A file of no name, "in" /tmp; faults are injected on the path kScratch.
  Status openScratchFile(File& file, std::string& where) override;
  Status readFileAt(File file, std::uint64_t offset, void* bytes, std::size_t length,
                    std::size_t& got) override;
  std::uint64_t memoryBudget() override { return budget_; }
  // The path that stands for every scratch file in fail() and failAfterBytes().
  static constexpr const char* kScratch = "tmp/(scratch)";
  // What memoryBudget() tells: none at all by default.
  void setMemoryBudget(std::uint64_t bytes) { budget_ = bytes; }
  // The scratch files open now, and the most bytes one of them held.
  std::size_t scratchFilesOpen() const;
  std::uint64_t largestScratchFile() const {
    const std::lock_guard lock(mutex_);
    return largestScratch_;
  }
  // How many renames were made (tried or not) since the file system was made.
  std::size_t renames() const {
    const std::lock_guard lock(mutex_);
    return renames_;
  }

 private:
  struct Node;
  using NodeRef = std::shared_ptr<Node>;
  struct Handle {
    NodeRef node;
    std::string path;
  };
  struct OpenFile {
    NodeRef node;
    std::string path;
    std::uint64_t position = 0;
    bool reads = false;
    bool writes = false;
  };
  struct ByteFault {
    std::uint64_t bytes;
    int err;
    std::uint64_t passed = 0;
  };
  // The path below the root (no "/" in front, no "." or "..") of a path the program
  // hands in, relative to the working directory.
  std::string below(const std::string& path) const;
  // How many of length bytes of operation on path may pass before its fault; the
  // error of the fault in err.
  std::size_t bytesBeforeFault(Operation operation, const std::string& path, std::size_t length,
                               int& err);

  NodeRef make(const std::string& path, ObjectInfo::Kind kind);
  NodeRef lookup(const std::string& path, bool followLast, int& err) const;
  NodeRef parentOf(const std::string& path, std::string& leaf) const;
  // The injected fault of operation on path (0: none), after its pending action.
  int trouble(Operation operation, const std::string& path);
  // The fault injected to come after operation on path is done (0: none).
  int troubleAfter(Operation operation, const std::string& path) const;
  Status open(NodeRef node, const std::string& path, Directory& directory);
  void describe(const Node& node, const std::string& path, ObjectInfo& info) const;
  Status rename(Directory directory, const char* from, const char* to, bool replace);

  // Every call holds it, so that threads may share the file system; the actions
  // run before an operation call back in.
  mutable std::recursive_mutex mutex_;
  NodeRef root_;
  std::string working_;
  std::uint64_t inodes_ = 1;
  std::uint64_t births_ = 0;
  bool birthTimes_ = true;
  bool inodesByPath_ = false;
  bool refuseLinks_ = false;
  bool typesTold_ = true;
  bool descending_ = false;
  bool refuseRenameFlags_ = false;
  bool renameCopies_ = false;
  bool diskFull_ = false;
  bool slow_ = false;
  std::size_t renames_ = 0;
  std::size_t opened_ = 0;
  std::map<std::pair<Operation, std::string>, int> faults_;
  std::map<std::pair<Operation, std::string>, int> faultsAfter_;
  std::map<std::pair<Operation, std::string>, std::function<void()>> actions_;
  std::map<std::pair<Operation, std::string>, std::function<void()>> everyTime_;
  std::map<int, Handle> handles_;
  std::map<int, OpenFile> files_;
  std::map<std::pair<Operation, std::string>, ByteFault> byteFaults_;
  std::uint64_t temporaries_ = 0;
  std::uint64_t budget_ = ~std::uint64_t{0};
  std::uint64_t largestScratch_ = 0;
  int nextHandle_ = 3;
  std::size_t limit_ = 1 << 20;
  std::size_t mostOpen_ = 0;
  std::vector<std::string> removed_;
};

}  // namespace morva::testing

#endif  // MORVA_TESTS_SUPPORT_MEMORY_FILE_SYSTEM_H_
