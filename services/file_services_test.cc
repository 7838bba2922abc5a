// The file services other than the search, on the host in a temporary tree and on
// the in-memory twin, where disks fill, renames are refused and reads fail halfway.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fcntl.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "host/host_path.h"
#include "services/file_services.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/test_tree.h"

namespace morva {
namespace {

using testing::MemoryFileSystem;
using testing::TempTree;
using Operation = MemoryFileSystem::Operation;

// A tree to work in, on one file system.
class Subject {
 public:
  // The fixture deletes a subject through a Subject pointer, so the destructor is virtual and a
  // HostSubject's tree member is destroyed with it.
  virtual ~Subject() = default;
  // Every service call in the tests is handed this file system; the fixture binds fs_ to it once,
  // at construction.
  virtual FileSystem& fileSystem() = 0;
  // The program's name of a path below the tree.
  virtual IString name(const std::string& relative) const = 0;
  // Calls go through a Subject pointer, so the default of 0 declared here is the one used even
  // though no override repeats it. lastWrite is whole seconds since the epoch, and both subjects
  // apply it whether or not it was given.
  virtual void file(const std::string& relative, const std::string& content,
                    std::int64_t lastWrite = 0) = 0;
  // The argument order follows symlink(2): the link's content first, then where the link is made
  // below the tree.
  virtual void symlink(const std::string& target, const std::string& relative) = 0;
  virtual void directory(const std::string& relative) = 0;
  virtual bool exists(const std::string& relative) const = 0;
  virtual std::string content(const std::string& relative) const = 0;
};

// Works in a real temporary directory through the host's file system; each program name is the
// host path of the entry converted by programNameOf.
class HostSubject : public Subject {
 public:
  FileSystem& fileSystem() override { return hostFileSystem(); }
  IString name(const std::string& relative) const override {
    return programNameOf(tree_.at(relative));
  }
  void file(const std::string& relative, const std::string& content,
            std::int64_t lastWrite) override {
    tree_.fileWithContent(relative, content);
    // utimensat takes the access time first, then the modification time: UTIME_OMIT leaves the
    // access time as it is, and the second entry sets the last write to lastWrite seconds and zero
    // nanoseconds.
    const std::array<timespec, 2> times{timespec{0, UTIME_OMIT}, timespec{lastWrite, 0}};
    ::utimensat(AT_FDCWD, tree_.at(relative).c_str(), times.data(), 0);
  }
  void symlink(const std::string& target, const std::string& relative) override {
    tree_.symlink(target, relative);
  }
  void directory(const std::string& relative) override { tree_.directory(relative); }
  bool exists(const std::string& relative) const override { return tree_.exists(relative); }
  std::string content(const std::string& relative) const override {
    return tree_.content(relative);
  }

 private:
  TempTree tree_;
};

// Keeps the tree below "t" in an in-memory file system whose paths carry no leading slash, while
// program names are rooted. So "x" is "\t\x" to the services and "t/x" to the twin.
class MemorySubject : public Subject {
 public:
  FileSystem& fileSystem() override { return memory; }
  IString name(const std::string& relative) const override {
    return IString("\\t\\") + IString(relative);
  }
  void file(const std::string& relative, const std::string& content,
            std::int64_t lastWrite) override {
    memory.fileWithContent("t/" + relative, content, lastWrite);
  }
  void symlink(const std::string& target, const std::string& relative) override {
    memory.link("t/" + relative, target);
  }
  void directory(const std::string& relative) override { memory.directory("t/" + relative); }
  bool exists(const std::string& relative) const override { return memory.exists("t/" + relative); }
  std::string content(const std::string& relative) const override {
    return memory.content("t/" + relative);
  }

  MemoryFileSystem memory;
};

// The parameter true runs each test on the host and false on the in-memory twin.
class FileServicesTest : public ::testing::TestWithParam<bool> {
 protected:
  // subject_ is declared before fs_, so it is built first and fs_ can bind to its file system;
  // with the members in the other order fs_ would be bound through a null pointer. The explicit
  // unique_ptr<Subject> gives both arms of the conditional one type.
  FileServicesTest()
      : subject_(GetParam() ? std::unique_ptr<Subject>(std::make_unique<HostSubject>())
                            : std::make_unique<MemorySubject>()),
        fs_(subject_->fileSystem()) {}
  IString name(const std::string& relative) const { return subject_->name(relative); }

  std::unique_ptr<Subject> subject_;
  FileSystem& fs_;
};

// Deleting the link removes only the link, so target.txt stays. A directory gives
// ERROR_ACCESS_DENIED rather than not-found, a missing name carries the host's text for ENOENT,
// and a name with a drive gives ERROR_INVALID_DRIVE.
TEST_P(FileServicesTest, DeleteRemovesFilesAndLinksButNeverDirectories) {
  subject_->file("file.txt", "");
  subject_->file("target.txt", "");
  subject_->symlink("target.txt", "link");
  subject_->directory("dir");
  EXPECT_TRUE(DosDelete(name("file.txt"), fs_).ok());
  EXPECT_FALSE(subject_->exists("file.txt"));
  EXPECT_TRUE(DosDelete(name("link"), fs_).ok());
  EXPECT_FALSE(subject_->exists("link"));
  EXPECT_TRUE(subject_->exists("target.txt"));
  EXPECT_EQ(DosDelete(name("dir"), fs_).code(), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(subject_->exists("dir"));
  const Status missing = DosDelete(name("missing"), fs_);
  EXPECT_EQ(missing.code(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(missing.reason(), "No such file or directory");
  EXPECT_EQ(DosDelete("C:\\file.txt", fs_).code(), ERROR_INVALID_DRIVE);
}

// source gets a last write of 1000000000 seconds and target the default 0. Because target is
// longer, the replacing copy must also truncate it, so no tail of "old bytes, longer" may remain.
TEST_P(FileServicesTest, CopyReplacesOnlyWhenAskedAndKeepsTheLastWriteTime) {
  subject_->file("source", "new bytes", 1000000000);
  subject_->file("target", "old bytes, longer");
  EXPECT_EQ(DosCopy(name("source"), name("target"), 0, fs_).code(), ERROR_FILE_EXISTS);
  EXPECT_EQ(subject_->content("target"), "old bytes, longer");
  EXPECT_TRUE(DosCopy(name("source"), name("target"), DCPY_EXISTING, fs_).ok());
  EXPECT_EQ(subject_->content("target"), "new bytes");
  EXPECT_TRUE(DosCopy(name("source"), name("fresh"), 0, fs_).ok());
  EXPECT_EQ(subject_->content("fresh"), "new bytes");
  HFILE file = -1;
  ULONG action = 0;
  // Opening fresh and describing its handle checks that the copy carried the source's last-write
  // time, not the time the copy was made.
  ASSERT_TRUE(DosOpen(name("fresh"), file, action, 0, FILE_NORMAL, OPEN_ACTION_OPEN_IF_EXISTS,
                      OPEN_ACCESS_READONLY, nullptr, fs_)
                  .ok());
  ObjectInfo info;
  ASSERT_TRUE(fs_.describeFile(file, info).ok());
  EXPECT_EQ(info.lastWrite, 1000000000);
  EXPECT_TRUE(DosClose(file, fs_).ok());
  // Copying a file onto itself must not empty it.
  EXPECT_FALSE(DosCopy(name("source"), name("source"), DCPY_EXISTING, fs_).ok());
  EXPECT_EQ(subject_->content("source"), "new bytes");
}

// A refused move changes neither file; a move to a free name leaves only the new name, holding the
// old bytes.
TEST_P(FileServicesTest, MoveNeverReplaces) {
  subject_->file("a", "A");
  subject_->file("b", "B");
  EXPECT_EQ(DosMove(name("a"), name("b"), fs_).code(), ERROR_FILE_EXISTS);
  EXPECT_EQ(subject_->content("a"), "A");
  EXPECT_EQ(subject_->content("b"), "B");
  EXPECT_TRUE(DosMove(name("a"), name("c"), fs_).ok());
  EXPECT_FALSE(subject_->exists("a"));
  EXPECT_EQ(subject_->content("c"), "A");
}

TEST_P(FileServicesTest, OpenReadWriteRoundTrip) {
  subject_->file("existing", "a longer old content");
  HFILE file = -1;
  ULONG action = 0;
  // Create-if-new with replace-if-exists reports FILE_CREATED for a new name and FILE_TRUNCATED
  // for an existing one. OPEN_ACTION_FAIL_IF_NEW is zero, so kReadFlags fails on a missing name
  // only because it lacks the create bit.
  constexpr ULONG kWriteFlags = OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_REPLACE_IF_EXISTS;
  constexpr ULONG kWriteMode = OPEN_SHARE_DENYREADWRITE | OPEN_ACCESS_WRITEONLY;
  constexpr ULONG kReadFlags = OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_FAIL_IF_NEW;
  constexpr ULONG kReadMode = OPEN_SHARE_DENYNONE | OPEN_ACCESS_READONLY;
  // "new" is opened with an initialSize of 5 and then gets five bytes. Later "existing" is opened
  // with 3 and gets "abc", so none of its 20 old bytes may survive.
  ASSERT_TRUE(
      DosOpen(name("new"), file, action, 5, FILE_NORMAL, kWriteFlags, kWriteMode, nullptr, fs_)
          .ok());
  EXPECT_EQ(action, FILE_CREATED);
  ULONG moved = 0;
  EXPECT_TRUE(DosWrite(file, "hello", 5, moved, fs_).ok());
  EXPECT_EQ(moved, 5u);
  EXPECT_TRUE(DosClose(file, fs_).ok());

  ASSERT_TRUE(
      DosOpen(name("existing"), file, action, 3, FILE_NORMAL, kWriteFlags, kWriteMode, nullptr, fs_)
          .ok());
  EXPECT_EQ(action, FILE_TRUNCATED);
  EXPECT_TRUE(DosWrite(file, "abc", 3, moved, fs_).ok());
  EXPECT_TRUE(DosClose(file, fs_).ok());
  EXPECT_EQ(subject_->content("existing"), "abc");

  ASSERT_TRUE(
      DosOpen(name("new"), file, action, 0, FILE_NORMAL, kReadFlags, kReadMode, nullptr, fs_).ok());
  EXPECT_EQ(action, FILE_EXISTED);
  // The 16-byte buffer is larger than the file, so the read stops at the end of the file and moved
  // reports 5.
  char buffer[16] = {};
  EXPECT_TRUE(DosRead(file, buffer, sizeof buffer, moved, fs_).ok());
  EXPECT_EQ(std::string(buffer, moved), "hello");
  EXPECT_TRUE(DosClose(file, fs_).ok());

  EXPECT_EQ(
      DosOpen(name("missing"), file, action, 0, FILE_NORMAL, kReadFlags, kReadMode, nullptr, fs_)
          .code(),
      ERROR_FILE_NOT_FOUND);
  // A handle of -1 gives ERROR_INVALID_HANDLE on both subjects.
  EXPECT_EQ(DosClose(-1, fs_).code(), ERROR_INVALID_HANDLE);
}

// The name generator gives the two instances the suffixes Host and Memory in place of their index.
INSTANTIATE_TEST_SUITE_P(HostAndMemory, FileServicesTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Host" : "Memory";
                         });

// What only the twin can make happen: a disk that fills during a copy, a read that
// fails halfway, renames and links refused. Each is told, and the source stays.
TEST(FileServicesFaultTest, FailuresHalfwayAreToldAndTheSourceStays) {
  // 200000 bytes, so a fault after 100000 or 70000 bytes falls midway through a copy.
  const std::string bytes(200000, 'x');
  {
    MemoryFileSystem memory;
    memory.fileWithContent("t/source", bytes);
    // Writes to t/target fail with ENOSPC once 100000 bytes are in. The copy must report
    // ERROR_DISK_FULL, keep the source whole, and leave exactly those 100000 bytes in the target.
    memory.failAfterBytes(Operation::write, "t/target", 100000, ENOSPC);
    EXPECT_EQ(DosCopy("\\t\\source", "\\t\\target", 0, memory).code(), ERROR_DISK_FULL);
    EXPECT_EQ(memory.content("t/source"), bytes);
    EXPECT_EQ(memory.content("t/target").size(), 100000u);
  }
  {
    MemoryFileSystem memory;
    memory.fileWithContent("t/source", bytes);
    // The read fault counts bytes across handles. After the copy has used up the first 70000
    // bytes, the later DosRead on a fresh handle fails at once with got still 0.
    memory.failAfterBytes(Operation::read, "t/source", 70000, EIO);
    const Status status = DosCopy("\\t\\source", "\\t\\target", 0, memory);
    EXPECT_EQ(status.reason(), "Input/output error");
    EXPECT_EQ(memory.content("t/source"), bytes);
    HFILE file = -1;
    ULONG action = 0;
    ASSERT_TRUE(DosOpen("\\t\\source", file, action, 0, FILE_NORMAL, OPEN_ACTION_OPEN_IF_EXISTS,
                        OPEN_ACCESS_READONLY, nullptr, memory)
                    .ok());
    std::string read(200000, '\0');
    ULONG got = 0;
    EXPECT_EQ(DosRead(file, read.data(), 200000, got, memory).reason(), "Input/output error");
    EXPECT_EQ(got, 0u);  // the fault's bytes went to the copy
    EXPECT_TRUE(DosClose(file, memory).ok());
  }
  {
    MemoryFileSystem memory;
    memory.fileWithContent("t/a", "A");
    // The rename of t/a fails with EACCES, which must come back as ERROR_ACCESS_DENIED with no t/b
    // appearing.
    memory.fail(Operation::rename, "t/a", EACCES);
    EXPECT_EQ(DosMove("\\t\\a", "\\t\\b", memory).code(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(memory.content("t/a"), "A");
    EXPECT_FALSE(memory.exists("t/b"));
  }
  {
    // Where the rename flag is refused, a move goes by a second name, which a
    // taken name refuses; where links are refused too, nothing moves.
    MemoryFileSystem memory;
    memory.refuseRenameFlags(true);
    memory.fileWithContent("t/a", "A");
    memory.fileWithContent("t/taken", "T");
    EXPECT_EQ(DosMove("\\t\\a", "\\t\\taken", memory).code(), ERROR_FILE_EXISTS);
    EXPECT_TRUE(DosMove("\\t\\a", "\\t\\b", memory).ok());
    EXPECT_FALSE(memory.exists("t/a"));
    EXPECT_EQ(memory.content("t/b"), "A");
    // With links refused as well, the second-name route is closed, so the move reports
    // ERROR_ACCESS_DENIED and t/b keeps its bytes.
    memory.refuseLinks(true);
    EXPECT_EQ(DosMove("\\t\\b", "\\t\\c", memory).code(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(memory.content("t/b"), "A");
  }
}

// Runs on the host only. Each record comes from a DosFindFirst for that one name, and its handle
// is closed before the record is used; the deletions below still work from the origin and identity
// kept in the record.
TEST(FileServicesTest, DeleteFoundRemovesOnlyTheObjectThatWasFound) {
  TempTree tree;
  auto name = [&](const std::string& relative) { return programNameOf(tree.at(relative)); };
  tree.file("dir/kept.txt");
  tree.file("dir/swapped.txt");
  tree.file("dir/gone.txt");
  auto find = [&](const char* leaf) {
    FILEFINDBUF4 record;
    HDIR handle = HDIR_SYSTEM;
    ULONG count = 1;
    EXPECT_TRUE(DosFindFirst(name("dir") + "\\" + leaf, handle, FILE_NORMAL, record, sizeof record,
                             count, FIL_QUERYEASIZE)
                    .ok());
    EXPECT_TRUE(DosFindClose(handle).ok());
    return record;
  };
  const FILEFINDBUF4 kept = find("kept.txt");
  const FILEFINDBUF4 swapped = find("swapped.txt");
  const FILEFINDBUF4 gone = find("gone.txt");
  tree.file("dir/swapped.txt.new");
  // Renaming a new file over swapped.txt keeps the name and directory but gives it a new identity,
  // which DosDeleteFound must notice and refuse.
  std::filesystem::rename(tree.at("dir/swapped.txt.new"), tree.at("dir/swapped.txt"));
  std::filesystem::remove(tree.at("dir/gone.txt"));

  EXPECT_TRUE(DosDeleteFound(kept.origin, "kept.txt", kept.identity).ok());
  EXPECT_FALSE(tree.exists("dir/kept.txt"));
  const Status changed = DosDeleteFound(swapped.origin, "swapped.txt", swapped.identity);
  EXPECT_EQ(changed.code(), ERROR_CHANGED_SINCE_LISTED);
  EXPECT_EQ(changed.reason(), "changed since it was listed");
  EXPECT_TRUE(tree.exists("dir/swapped.txt"));
  // A vanished object reports the host's not-found text, not ERROR_CHANGED_SINCE_LISTED.
  const Status missing = DosDeleteFound(gone.origin, "gone.txt", gone.identity);
  EXPECT_EQ(missing.reason(), "No such file or directory");
}

TEST(FileServicesTest, TemporaryFileIsCreatedAtOnceWithAProgramName) {
  TempTree tree;
  // A later setenv may invalidate the pointer getenv returned, so its text is copied into previous
  // before TMPDIR is changed.
  const char* saved = std::getenv("TMPDIR");
  const std::string previous = saved ? saved : "";
  ::setenv("TMPDIR", tree.path().c_str(), 1);
  IString first;
  IString second;
  EXPECT_TRUE(DosCreateTemporaryFile(first).ok());
  EXPECT_TRUE(DosCreateTemporaryFile(second).ok());
  // TMPDIR is restored before the ASSERTs below can end the test early, so a failure cannot leave
  // it pointing at the tree.
  if (saved) {
    ::setenv("TMPDIR", previous.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
  // Each name must begin with the program form of TMPDIR's path followed by "/tmp", and two calls
  // must give different files.
  const IString prefix = programNameOf(tree.path() + "/tmp");
  EXPECT_EQ(first.slice(1, prefix.length()), prefix);
  EXPECT_NE(first, second);
  std::string hostPath;
  ASSERT_TRUE(hostPathOf(first.view(), hostPath).ok());
  struct stat info {};
  ASSERT_EQ(::stat(hostPath.c_str(), &info), 0);
  EXPECT_EQ(info.st_size, 0);
  // The new file is empty, and only its owner may read and write it.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // In memory, below its own tmp.
  MemoryFileSystem memory;
  IString made;
  EXPECT_TRUE(DosCreateTemporaryFile(made, memory).ok());
  EXPECT_EQ(made.slice(1, 8), "\\tmp\\tmp");
  std::string madePath;
  ASSERT_TRUE(hostPathOf(made.view(), madePath).ok());
  // hostPathOf gives a rooted host path, while the twin's paths carry no leading slash; hence
  // substr(1).
  EXPECT_TRUE(memory.exists(madePath.substr(1)));
}

}  // namespace
}  // namespace morva
