// The contract of the file-system seam, checked on the host in a temporary tree
// and on the in-memory twin that other tests stand in for the host with.

#include "host/file_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/posix_file_system.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/test_tree.h"

namespace morva {
namespace {

using Kind = ObjectInfo::Kind;

// One file system with a tree to test on: top/file (5 bytes), top/dir/inner,
// top/link -> dir, and a handle on top.
class Subject {
 public:
  // Each subject owns the file system and the tree it tests on; the fixture reaches them only
  // through these calls, so one test body runs against the host and the memory twin alike.
  virtual ~Subject() = default;
  virtual FileSystem& fileSystem() = 0;
  virtual std::string top() const = 0;
  // Takes a path relative to top, joined with "/", so tests can check what a rename or unlink left
  // behind.
  virtual bool exists(const std::string& relative) const = 0;
  // Makes count empty files in top/directory.
  virtual void makeFiles(const std::string& directory, int count) = 0;
};

class HostSubject : public Subject {
 public:
  // The link's target is the relative "dir", so it names top/dir.
  HostSubject() {
    tree_.fileWithContent("top/file", "12345");
    tree_.file("top/dir/inner");
    tree_.symlink("dir", "top/link");
  }
  FileSystem& fileSystem() override { return host_; }
  std::string top() const override { return tree_.at("top"); }
  bool exists(const std::string& relative) const override {
    return tree_.exists("top/" + relative);
  }
  void makeFiles(const std::string& directory, int count) override {
    for (int i = 0; i < count; ++i)
      tree_.file("top/" + directory + "/f" + std::to_string(i));
  }

 private:
  testing::TempTree tree_;
  PosixFileSystem host_;
};

class MemorySubject : public Subject {
 public:
  MemorySubject() {
    // Five bytes of size, as the host's "12345", so size checks hold for both subjects.
    memory_.file("top/file", 5);
    memory_.file("top/dir/inner");
    memory_.link("top/link", "dir");
  }
  FileSystem& fileSystem() override { return memory_; }
  std::string top() const override { return "top"; }
  bool exists(const std::string& relative) const override {
    return memory_.exists("top/" + relative);
  }
  void makeFiles(const std::string& directory, int count) override {
    for (int i = 0; i < count; ++i)
      memory_.file("top/" + directory + "/f" + std::to_string(i));
  }

 private:
  testing::MemoryFileSystem memory_;
};

class FileSystemContractTest : public ::testing::TestWithParam<bool> {
 protected:
  // GetParam picks the subject: true builds the host tree, false the memory one. The conditional
  // needs both arms as unique_ptr<Subject>, hence the explicit first one; fs_ can bind to subject_
  // because members are initialised in declaration order.
  FileSystemContractTest()
      : subject_(GetParam() ? std::unique_ptr<Subject>(std::make_unique<HostSubject>())
                            : std::make_unique<MemorySubject>()),
        fs_(subject_->fileSystem()) {
    EXPECT_TRUE(fs_.openNamed(subject_->top(), top_).ok());
  }
  // Closes top_ even when the open in the constructor failed and it is still kNone.
  ~FileSystemContractTest() override { fs_.close(top_); }

  std::unique_ptr<Subject> subject_;
  FileSystem& fs_;
  FileSystem::Directory top_ = FileSystem::kNone;
};

// Exactly five names, "." and ".." among them; sorted first because readNames gives the host's
// order.
TEST_P(FileSystemContractTest, ReadsEveryNameWithItsType) {
  DirectoryNames names;
  ASSERT_TRUE(fs_.readNames(top_, names, nullptr).ok());
  names.sort();
  std::vector<std::string> read;
  for (const auto& item : names.items)
    read.emplace_back(names.nameOf(item));
  EXPECT_EQ(read, (std::vector<std::string>{".", "..", "dir", "file", "link"}));
  // Read twice from the same handle: each read starts at the beginning.
  DirectoryNames again;
  ASSERT_TRUE(fs_.readNames(top_, again, nullptr).ok());
  EXPECT_EQ(again.items.size(), 5u);
}

// A read cut short (what is shown the names fails) leaves the descriptor where it
// stopped; the next read still gives every name.
TEST_P(FileSystemContractTest, AReadCutShortAndReadAgainGivesEveryName) {
  // With "." and ".." the full count is 5002, more than the first batch, where the progress
  // throws, can hold.
  subject_->makeFiles("many", 5000);
  FileSystem::Directory many = FileSystem::kNone;
  ASSERT_TRUE(fs_.openBelow(top_, "many", many).ok());
  struct CutShort : ReadProgress {
    // Throws at the first batch; EXPECT_THROW shows that readNames lets the exception out rather
    // than catching it.
    void batchRead(DirectoryNames&) override { throw std::runtime_error("cut short"); }
  } cut;
  DirectoryNames some;
  EXPECT_THROW(static_cast<void>(fs_.readNames(many, some, &cut)), std::runtime_error);
  EXPECT_LT(some.items.size(), 5002u);
  DirectoryNames all;
  ASSERT_TRUE(fs_.readNames(many, all, nullptr).ok());
  EXPECT_EQ(all.items.size(), 5002u);
  fs_.close(many);
}

TEST_P(FileSystemContractTest, ProgressSeesEachBatchAndWhatItDropsStaysDropped) {
  // Keeps only the names that do not begin with "."; counts what it was shown.
  class KeepVisible : public ReadProgress {
   public:
    // Compacts in place: items before kept_ survived earlier batches and are left alone; each new
    // item from kept_ on is counted and kept only when it does not begin with ".".
    void batchRead(DirectoryNames& names) override {
      std::size_t kept = kept_;
      for (std::size_t i = kept_; i < names.items.size(); ++i) {
        ++shown;
        if (names.nameOf(names.items[i]).front() != '.') names.items[kept++] = names.items[i];
      }
      // Dropping items is allowed by the ReadProgress contract; bytes still hold the dropped
      // names, but no item refers to them.
      names.items.resize(kept);
      kept_ = kept;
    }
    std::size_t shown = 0;

   private:
    std::size_t kept_ = 0;
  } progress;
  DirectoryNames names;
  ASSERT_TRUE(fs_.readNames(top_, names, &progress).ok());
  names.sort();
  std::vector<std::string> read;
  for (const auto& item : names.items)
    read.emplace_back(names.nameOf(item));
  EXPECT_EQ(read, (std::vector<std::string>{"dir", "file", "link"}));
  // Five names, each shown exactly once: the dropped "." and ".." do not come back, and kept names
  // are not shown again.
  EXPECT_EQ(progress.shown, 5u);
}

// The link must be described as a link, with another identity than dir; statDirectory on an open
// handle must give the same identity as statAt on its name.
TEST_P(FileSystemContractTest, StatDescribesTheObjectItselfNeverTheLinkTarget) {
  ObjectInfo file, directory, link, viaHandle;
  ASSERT_TRUE(fs_.statAt(top_, "file", file).ok());
  ASSERT_TRUE(fs_.statAt(top_, "dir", directory).ok());
  ASSERT_TRUE(fs_.statAt(top_, "link", link).ok());
  EXPECT_EQ(file.kind, Kind::file);
  EXPECT_EQ(file.size, 5u);
  EXPECT_EQ(directory.kind, Kind::directory);
  EXPECT_EQ(link.kind, Kind::link);
  EXPECT_NE(link.identity, directory.identity);
  FileSystem::Directory dir = FileSystem::kNone;
  ASSERT_TRUE(fs_.openBelow(top_, "dir", dir).ok());
  ASSERT_TRUE(fs_.statDirectory(dir, viaHandle).ok());
  EXPECT_EQ(viaHandle.identity, directory.identity);
  fs_.close(dir);
  EXPECT_EQ(fs_.statAt(top_, "missing", file).code(), ERROR_FILE_NOT_FOUND);
}

TEST_P(FileSystemContractTest, OpeningBelowNeverFollowsALink) {
  FileSystem::Directory opened = FileSystem::kNone;
  // A link to a directory and a plain file both fail as not a directory, while a missing name
  // fails with ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(fs_.openBelow(top_, "link", opened).code(), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(fs_.openBelow(top_, "file", opened).code(), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(fs_.openBelow(top_, "missing", opened).code(), ERROR_FILE_NOT_FOUND);
  // A name the caller gives is resolved as the host resolves it.
  ASSERT_TRUE(fs_.openNamed(subject_->top() + "/link", opened).ok());
  fs_.close(opened);
  // openNamed reports a missing name as ERROR_PATH_NOT_FOUND, where openBelow gave
  // ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(fs_.openNamed(subject_->top() + "/missing", opened).code(), ERROR_PATH_NOT_FOUND);
}

TEST_P(FileSystemContractTest, RenameNeverReplacesAndUnlinkNeverRemovesADirectory) {
  // The target is a symbolic link to a directory and still may not be replaced; the file stays
  // where it was.
  EXPECT_EQ(fs_.renameAt(top_, "file", "link").code(), ERROR_FILE_EXISTS);
  EXPECT_TRUE(subject_->exists("file"));
  ASSERT_TRUE(fs_.renameAt(top_, "file", "moved").ok());
  EXPECT_FALSE(subject_->exists("file"));
  EXPECT_TRUE(subject_->exists("moved"));
  EXPECT_EQ(fs_.renameAt(top_, "file", "again").code(), ERROR_FILE_NOT_FOUND);

  // Only failure is required, not which code; the directory and its content survive.
  EXPECT_FALSE(fs_.unlinkAt(top_, "dir").ok());
  EXPECT_TRUE(subject_->exists("dir/inner"));
  // Removes the link's name only; its target dir stays.
  ASSERT_TRUE(fs_.unlinkAt(top_, "link").ok());
  EXPECT_FALSE(subject_->exists("link"));
  EXPECT_TRUE(subject_->exists("dir"));
  ASSERT_TRUE(fs_.unlinkAt(top_, "moved").ok());
  EXPECT_EQ(fs_.unlinkAt(top_, "moved").code(), ERROR_FILE_NOT_FOUND);
}

TEST_P(FileSystemContractTest, ThePlainRenameReplacesAndCopiesNothingHere) {
  EXPECT_FALSE(fs_.renameCopies(top_));
  // Replaces the symbolic link: afterwards link is the former file, a regular file of five bytes.
  ASSERT_TRUE(fs_.renameOverAt(top_, "file", "link").ok());
  EXPECT_FALSE(subject_->exists("file"));
  ObjectInfo info;
  ASSERT_TRUE(fs_.statAt(top_, "link", info).ok());
  EXPECT_EQ(info.kind, Kind::file);
  EXPECT_EQ(info.size, 5u);
}

TEST_P(FileSystemContractTest, ADirectoryOpensByItsPathOnlyWithNoLinkOnTheWay) {
  std::string path;
  ASSERT_TRUE(fs_.pathOf(top_, path).ok());
  ASSERT_EQ(path.front(), '/');
  FileSystem::Directory opened = FileSystem::kNone;
  // The directory opened by absolute path must be the same object as the one openBelow gives,
  // compared by identity.
  ASSERT_TRUE(fs_.openPath(path + "/dir", opened).ok());
  ObjectInfo byPath;
  ObjectInfo below;
  EXPECT_TRUE(fs_.statDirectory(opened, byPath).ok());
  fs_.close(opened);
  ASSERT_TRUE(fs_.openBelow(top_, "dir", opened).ok());
  EXPECT_TRUE(fs_.statDirectory(opened, below).ok());
  fs_.close(opened);
  EXPECT_EQ(byPath.identity, below.identity);
  // A link refuses the open both as the last component and with "/." after it, where it would be
  // resolved on the way; a file is refused as well.
  EXPECT_EQ(fs_.openPath(path + "/link", opened).code(), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(fs_.openPath(path + "/link/.", opened).code(), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(fs_.openPath(path + "/file", opened).code(), ERROR_PATH_NOT_FOUND);
}

// Runs every TEST_P twice, with false and true, naming the instances Memory and Host.
INSTANTIATE_TEST_SUITE_P(HostAndMemory, FileSystemContractTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Host" : "Memory";
                         });

// Names sort on their first eight bytes first; the rest decides only between names
// that share them, a shorter name first, and bytes compare unsigned.
TEST(DirectoryNamesTest, SortsInByteOrderAlsoPastTheFirstEightBytes) {
  // Names that cross the eight-byte head: equal heads with differing tails, a zero byte inside a
  // name, bytes 0x01, 0x80 and 0xff that must sort unsigned, case differences, names shorter than
  // eight bytes and the empty name.
  const std::vector<std::string> names = {"abcdefgh",
                                          "abcdefghi",
                                          std::string("abcdefgh\0x", 10),
                                          "abcdefgh\x01",
                                          "abcdefgH",
                                          "abcdefg",
                                          "abcdefgh\xff",
                                          "abcdefgha",
                                          "abcdefghA",
                                          "a",
                                          "",
                                          "\xc3\xa9",
                                          "abcdefghij",
                                          "abcdefghi\x80"};
  DirectoryNames listing;
  for (const std::string& name : names)
    listing.add(name, DirectoryNames::Type::file);
  listing.sort();
  std::vector<std::string> got;
  for (const auto& item : listing.items)
    got.emplace_back(listing.nameOf(item));
  std::vector<std::string> expected = names;
  // Expected order is plain lexicographic order over unsigned bytes, a prefix before its
  // extensions.
  std::sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
      return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    });
  });
  EXPECT_EQ(got, expected);
}

}  // namespace
}  // namespace morva
