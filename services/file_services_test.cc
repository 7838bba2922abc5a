#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fcntl.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "host/host_path.h"
#include "services/file_services.h"
#include "tests/support/test_tree.h"

namespace morva {
namespace {

using testing::TempTree;

class FileOperationsTest : public ::testing::Test {
 protected:
  IString name(const std::string& relative) const { return programNameOf(tree.at(relative)); }
  TempTree tree;
};

TEST_F(FileOperationsTest, DeleteRemovesFilesAndLinksButNeverDirectories) {
  tree.file("file.txt");
  tree.file("target.txt");
  tree.symlink("target.txt", "link");
  tree.directory("dir");
  EXPECT_TRUE(DosDelete(name("file.txt")).ok());
  EXPECT_FALSE(tree.exists("file.txt"));
  EXPECT_TRUE(DosDelete(name("link")).ok());
  EXPECT_FALSE(tree.exists("link"));
  EXPECT_TRUE(tree.exists("target.txt"));
  EXPECT_EQ(DosDelete(name("dir")).code(), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(tree.exists("dir"));
  const Status missing = DosDelete(name("missing"));
  EXPECT_EQ(missing.code(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(missing.reason(), "No such file or directory");
  EXPECT_EQ(DosDelete("C:\\file.txt").code(), ERROR_INVALID_DRIVE);
}

TEST_F(FileOperationsTest, DeleteFoundRemovesOnlyTheObjectThatWasFound) {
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
  std::filesystem::rename(tree.at("dir/swapped.txt.new"), tree.at("dir/swapped.txt"));
  std::filesystem::remove(tree.at("dir/gone.txt"));

  EXPECT_TRUE(DosDeleteFound(kept.origin, "kept.txt", kept.identity).ok());
  EXPECT_FALSE(tree.exists("dir/kept.txt"));
  const Status changed = DosDeleteFound(swapped.origin, "swapped.txt", swapped.identity);
  EXPECT_EQ(changed.code(), ERROR_CHANGED_SINCE_LISTED);
  EXPECT_EQ(changed.reason(), "changed since it was listed");
  EXPECT_TRUE(tree.exists("dir/swapped.txt"));
  const Status missing = DosDeleteFound(gone.origin, "gone.txt", gone.identity);
  EXPECT_EQ(missing.reason(), "No such file or directory");
}

TEST_F(FileOperationsTest, CopyReplacesOnlyWhenAskedAndKeepsTheLastWriteTime) {
  tree.fileWithContent("source", "new bytes");
  tree.fileWithContent("target", "old bytes, longer");
  ::utimensat(AT_FDCWD, tree.at("source").c_str(),
              std::array<timespec, 2>{timespec{0, UTIME_OMIT}, timespec{1000000000, 0}}.data(), 0);
  EXPECT_EQ(DosCopy(name("source"), name("target"), 0).code(), ERROR_FILE_EXISTS);
  EXPECT_EQ(tree.content("target"), "old bytes, longer");
  EXPECT_TRUE(DosCopy(name("source"), name("target"), DCPY_EXISTING).ok());
  EXPECT_EQ(tree.content("target"), "new bytes");
  EXPECT_TRUE(DosCopy(name("source"), name("fresh"), 0).ok());
  EXPECT_EQ(tree.content("fresh"), "new bytes");
  struct stat info {};
  ASSERT_EQ(::stat(tree.at("fresh").c_str(), &info), 0);
  EXPECT_EQ(info.st_mtim.tv_sec, 1000000000);
  // Copying a file onto itself must not empty it.
  EXPECT_FALSE(DosCopy(name("source"), name("source"), DCPY_EXISTING).ok());
  EXPECT_EQ(tree.content("source"), "new bytes");
}

TEST_F(FileOperationsTest, MoveNeverReplaces) {
  tree.fileWithContent("a", "A");
  tree.fileWithContent("b", "B");
  EXPECT_EQ(DosMove(name("a"), name("b")).code(), ERROR_FILE_EXISTS);
  EXPECT_EQ(tree.content("a"), "A");
  EXPECT_EQ(tree.content("b"), "B");
  EXPECT_TRUE(DosMove(name("a"), name("c")).ok());
  EXPECT_FALSE(tree.exists("a"));
  EXPECT_EQ(tree.content("c"), "A");
}

TEST_F(FileOperationsTest, OpenReadWriteRoundTrip) {
  tree.fileWithContent("existing", "a longer old content");
  HFILE file = -1;
  ULONG action = 0;
  constexpr ULONG kWriteFlags = OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_REPLACE_IF_EXISTS;
  constexpr ULONG kWriteMode = OPEN_SHARE_DENYREADWRITE | OPEN_ACCESS_WRITEONLY;
  constexpr ULONG kReadFlags = OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_FAIL_IF_NEW;
  constexpr ULONG kReadMode = OPEN_SHARE_DENYNONE | OPEN_ACCESS_READONLY;
  ASSERT_TRUE(
      DosOpen(name("new"), file, action, 5, FILE_NORMAL, kWriteFlags, kWriteMode, nullptr).ok());
  EXPECT_EQ(action, FILE_CREATED);
  ULONG moved = 0;
  EXPECT_TRUE(DosWrite(file, "hello", 5, moved).ok());
  EXPECT_EQ(moved, 5u);
  EXPECT_TRUE(DosClose(file).ok());

  ASSERT_TRUE(
      DosOpen(name("existing"), file, action, 3, FILE_NORMAL, kWriteFlags, kWriteMode, nullptr)
          .ok());
  EXPECT_EQ(action, FILE_TRUNCATED);
  EXPECT_TRUE(DosWrite(file, "abc", 3, moved).ok());
  EXPECT_TRUE(DosClose(file).ok());
  EXPECT_EQ(tree.content("existing"), "abc");

  ASSERT_TRUE(
      DosOpen(name("new"), file, action, 0, FILE_NORMAL, kReadFlags, kReadMode, nullptr).ok());
  EXPECT_EQ(action, FILE_EXISTED);
  char buffer[16] = {};
  EXPECT_TRUE(DosRead(file, buffer, sizeof buffer, moved).ok());
  EXPECT_EQ(std::string(buffer, moved), "hello");
  EXPECT_TRUE(DosClose(file).ok());

  EXPECT_EQ(
      DosOpen(name("missing"), file, action, 0, FILE_NORMAL, kReadFlags, kReadMode, nullptr).code(),
      ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(DosClose(-1).code(), ERROR_INVALID_HANDLE);
}

TEST_F(FileOperationsTest, TemporaryFileIsCreatedAtOnceWithAProgramName) {
  const char* saved = std::getenv("TMPDIR");
  const std::string previous = saved ? saved : "";
  ::setenv("TMPDIR", tree.path().c_str(), 1);
  IString first;
  IString second;
  EXPECT_TRUE(DosCreateTemporaryFile(first).ok());
  EXPECT_TRUE(DosCreateTemporaryFile(second).ok());
  if (saved) {
    ::setenv("TMPDIR", previous.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
  const IString prefix = programNameOf(tree.path() + "/tmp");
  EXPECT_EQ(first.slice(1, prefix.length()), prefix);
  EXPECT_NE(first, second);
  std::string hostPath;
  ASSERT_TRUE(hostPathOf(first.view(), hostPath).ok());
  struct stat info {};
  ASSERT_EQ(::stat(hostPath.c_str(), &info), 0);
  EXPECT_EQ(info.st_size, 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace morva
