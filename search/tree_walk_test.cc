// The walk that gathering uses, on the host: what its records carry, and which
// names it never hands over, with one thread and with several.

#include "search/tree_walk.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "host/host_path.h"
#include "host/posix_file_system.h"
#include "tests/support/test_tree.h"

namespace morva {
namespace {

using testing::TempTree;
using testing::utcSeconds;
using Names = std::vector<std::string>;

// What the walk tells of a file, kept.
struct Record {
  std::uint64_t size = 0;
  std::uint64_t allocated = 0;
  std::int64_t lastWrite = 0;
  std::int64_t lastAccess = 0;
  std::int64_t creation = 0;
  bool hasCreation = false;
  FileIdentity identity;
};

// Every file the walk of the whole tree below directory hands over, by name, and
// the names in the order handed over.
struct Walked : WalkVisitor {
  void enter(const OriginRef& directory) override { entered.push_back(directoryText(*directory)); }
  void failed(const OriginRef&, const Status&) override {}
  void file(const FoundFile& found) override {
    names.emplace_back(found.name);
    records[std::string(found.name)] =
        Record{found.size,     found.allocated,   found.lastWrite, found.lastAccess,
               found.creation, found.hasCreation, found.identity};
  }
  void directory(const OriginRef&, std::string_view) override {}

  Names entered;
  Names names;
  std::map<std::string, Record> records;
};

Walked walk(const std::string& directory, unsigned helpers) {
  PosixFileSystem host;
  TreeWalk walk(host, helpers);
  OriginRef root;
  EXPECT_TRUE(walk.openRoot(programNameOf(directory).view(), root).ok());
  Walked walked;
  walk.walk(root, "*", true, walked);
  return walked;
}

// The stamps come in local time (UTC here) to the second, whatever their year:
// neither packed into words nor clamped to 1980 to 2107.
TEST(TreeWalkTest, FilesCarryWhatTheHostTells) {
  TempTree tree;
  const std::uint64_t fiveGiB = 5ull << 30;
  tree.file("big", fiveGiB, utcSeconds(1997, 3, 15, 13, 45, 59), utcSeconds(1975, 6, 1));
  tree.file("future", 3, utcSeconds(2200, 1, 1), utcSeconds(2107, 12, 31, 23, 59, 59));
  struct stat info {};
  ASSERT_EQ(::stat(tree.at("big").c_str(), &info), 0);
  for (const unsigned helpers : {0u, 2u}) {
    Walked walked = walk(tree.path(), helpers);
    const Record& big = walked.records["big"];
    EXPECT_EQ(big.size, fiveGiB);
    EXPECT_LT(big.allocated, fiveGiB);  // sparse
    EXPECT_EQ(big.lastWrite, utcSeconds(1997, 3, 15, 13, 45, 59));
    EXPECT_EQ(big.lastAccess, utcSeconds(1975, 6, 1));
    EXPECT_EQ(big.identity.inode, info.st_ino);
    EXPECT_EQ(big.identity.device, info.st_dev);
    // Creation is the birth time where the file system keeps one.
    if (big.hasCreation) {
      EXPECT_GT(big.creation, utcSeconds(2026, 1, 1));
    }
    const Record& future = walked.records["future"];
    EXPECT_EQ(future.lastWrite, utcSeconds(2200, 1, 1));
    EXPECT_EQ(future.lastAccess, utcSeconds(2107, 12, 31, 23, 59, 59));
    EXPECT_EQ(future.size, 3u);
  }
}

// A name holding "\" would read as two names, one ending in white space would be
// trimmed into another: neither a file nor a directory of such a name is handed
// over, nor anything below it.
TEST(TreeWalkTest, NamesTheProgramCannotCarryAreNeverHandedOver) {
  TempTree tree;
  for (const char* name : {"b", "B", "a", "_", "\xc3\xa9", "Z1", "back\\slash", "blank ", "tab\t",
                           " lead", "dir\\x/inside", "dir /inside", "ok/inside"}) {
    tree.file(name);
  }
  for (const unsigned helpers : {0u, 2u}) {
    const Walked walked = walk(tree.path(), helpers);
    EXPECT_EQ(walked.names, (Names{" lead", "B", "Z1", "_", "a", "b", "\xc3\xa9", "inside"}));
    ASSERT_EQ(walked.entered.size(), 2u);
    EXPECT_EQ(walked.entered[1], walked.entered[0] + "\\ok");
  }
}

}  // namespace
}  // namespace morva
