/*
 * Checks FileEntry against packed date and time words, search records, a temporary tree of real
 * files, and the copy and move rules. recordOf sets only the last-write words, so most checks
 * compare lastWriteKey, a fourteen-digit text from year to second.
 */
#include "files/file_entry.h"

#include <gtest/gtest.h>

#include "host/host_path.h"
#include "host/local_time.h"
#include "tests/support/test_tree.h"

namespace morva {
namespace {

using testing::TempTree;
using testing::utcSeconds;

FILEFINDBUF4 recordOf(const char* name, std::uint16_t date, std::uint16_t time) {
  FILEFINDBUF4 record;
  std::snprintf(record.achName, sizeof record.achName, "%s", name);
  record.fdateLastWrite.word = date;
  record.ftimeLastWrite.word = time;
  // 5 GiB, which is past 32 bits. 4096 allocated bytes become eight blocks.
  record.cbFile = 5ull << 30;
  record.cbFileAlloc = 4096;
  record.attrFile = FILE_READONLY;
  return record;
}

TEST(FileEntryTest, PackedWordsDecode) {
  struct Case {
    std::uint16_t date;
    std::uint16_t time;
    const char* key;
  };
  const Case cases[] = {
      {8815, 28093, "19970315134558"},
      {20 << 9 | 1 << 5 | 1, 0, "20000101000000"},     // year field 20
      {127 << 9 | 12 << 5 | 31, 0, "21071231000000"},  // the largest year field
      {8815, 25 << 11, "19970315010000"},              // hour 25 wraps to 01:00:00
      {8815, 0xFFFF, "19970315080402"},                // 115442 seconds modulo a day
      {0, 0, "19800101000000"},                        // no date kept: 1 January 1980
      {17 << 9 | 13 << 5 | 5, 0, "19800101000000"},    // month 13
      {17 << 9 | 2 << 5 | 0, 0, "19800101000000"},     // day 0
      {20 << 9 | 2 << 5 | 31, 0, "20000229000000"},    // day past the month's end
      {19 << 9 | 2 << 5 | 29, 2 << 11 | 3 << 5 | 4, "19990228020308"},
  };
  for (const Case& c : cases) {
    const FileEntry entry(recordOf("X", c.date, c.time), IString());
    EXPECT_EQ(entry.lastWriteKey(), c.key) << c.date << " " << c.time;
  }
  const FileEntry entry(recordOf("X", 8815, 28093), IString());
  EXPECT_EQ(entry.lastWrite().time.seconds(), 49558);
  EXPECT_EQ(entry.lastWrite().date.text("%y.%m.%d "), "97.03.15 ");
  EXPECT_EQ(entry.lastWrite().time.text("%H:%M:%S "), "13:45:58 ");
  // Keys compare as text in date order.
  EXPECT_LT(FileEntry(recordOf("X", 19 << 9 | 1 << 5 | 1, 0), IString()).lastWriteKey(),
            FileEntry(recordOf("X", 20 << 9 | 1 << 5 | 1, 0), IString()).lastWriteKey());
}

TEST(FileEntryTest, ConstructionFromARecord) {
  const FileEntry plain(recordOf("README.TXT", 8815, 0), ".\\SUB");
  EXPECT_TRUE(plain.exists());
  EXPECT_EQ(plain.fullName(), ".\\SUB\\README.TXT");
  EXPECT_EQ(plain.size(), 5ull << 30);
  EXPECT_EQ(plain.allocatedSize(), 4096u);
  EXPECT_EQ(plain.attributes(), FILE_READONLY);
  EXPECT_EQ(plain.creationKey(), "19800101000000");
  // A directory that ends in a backslash gets no second one.
  const FileEntry root(recordOf("A", 8815, 0), "\\");
  EXPECT_EQ(root.fullName(), "\\A");
  const FileEntry bare(recordOf("A", 8815, 0), IString());
  EXPECT_EQ(bare.fullName(), "A");
  EXPECT_EQ(bare.directory(), "");
  // A drive makes the directory not plain, so the joined text is parsed into a drive and a
  // directory.
  const FileEntry drive(recordOf("A", 8815, 0), "C:\\DIR");
  EXPECT_EQ(drive.drive(), "C");
  EXPECT_EQ(drive.directory(), "\\DIR");
}

TEST(FileEntryTest, PresentStampsCarryTheCurrentYear) {
  const FileEntry entry;
  const IString year = IString::fromSigned(presentLocalTime().year);
  for (const IString& key : {entry.creationKey(), entry.lastAccessKey(), entry.lastWriteKey()}) {
    EXPECT_EQ(key.length(), 14u);
    // slice counts from 1, so positions 1 to 4 are the year.
    EXPECT_EQ(key.slice(1, 4), year);
  }
}

TEST(FileEntryTest, Refresh) {
  TempTree tree;
  tree.file("dir/Readme.txt", 1234, utcSeconds(2001, 2, 3, 4, 5, 6));
  const IString dir = programNameOf(tree.at("dir"));

  const FileEntry found(dir + "\\Readme.txt");
  EXPECT_TRUE(found.exists());
  EXPECT_EQ(found.size(), 1234u);
  EXPECT_EQ(found.name(), "Readme.txt");
  EXPECT_EQ(found.lastWriteKey(), "20010203040506");

  // The lookup fails, but the parse has already given the name, and the stamps keep the
  // construction moment.
  const FileEntry missing(dir + "\\missing.txt");
  EXPECT_FALSE(missing.exists());
  EXPECT_EQ(missing.size(), 0u);
  EXPECT_EQ(missing.name(), "missing.txt");
  EXPECT_EQ(missing.lastWriteKey().slice(1, 4), IString::fromSigned(presentLocalTime().year));

  // A wildcard in the name part skips the refresh; one in the directory does not.
  const FileEntry pattern(dir + "\\*.txt");
  EXPECT_FALSE(pattern.exists());
  EXPECT_EQ(pattern.lastWriteKey().slice(1, 4), IString::fromSigned(presentLocalTime().year));
  const FileEntry wildDirectory(programNameOf(tree.path()) + "\\d*\\Readme.txt");
  // Refreshed, since the wildcard is in the directory, and the lookup fails.
  EXPECT_FALSE(wildDirectory.exists());  // the search reads the pattern's directory literally
  EXPECT_EQ(wildDirectory.size(), 0u);

  // Names of the other forms are never looked up.
  FileEntry network(IString("\\\\SERVER\\SHARE\\A.TXT"));
  // refresh() zeroes the size before it returns early for a name that is not local.
  network.setSize(77);
  network.refresh();
  EXPECT_EQ(network.size(), 0u);
  EXPECT_EQ(network.name(), "A.TXT");
  EXPECT_EQ(FileEntry(IString("file:///A.TXT")).size(), 0u);
}

// An entry keeps its origin inline until it needs texts of its own; copies and
// moves between the two shapes keep everything and share nothing.
TEST(FileEntryTest, CopiesAndMovesKeepTheOriginAndTheTexts) {
  TempTree tree;
  tree.file("dir/a.txt", 3, utcSeconds(2001, 2, 3, 4, 5, 6));
  const IString dir = programNameOf(tree.at("dir"));
  // Its directory text gives it a rare part, where setContent also stores.
  FileEntry found(dir + "\\a.txt");  // a directory text and an origin
  ASSERT_TRUE(found.origin());
  found.setContent("abc");
  // No directory and no origin, so the link stays an inline origin.
  const FileEntry bare(recordOf("B", 8815, 0), IString());  // neither

  FileEntry copy = found;
  FileEntry target = bare;
  target = copy;
  // Takes the rare part by pointer, leaving copy with an empty inline origin.
  FileEntry moved = std::move(copy);
  for (const FileEntry* entry : {&found, &target, &moved}) {
    EXPECT_EQ(entry->fullName(), dir + "\\a.txt");
    EXPECT_EQ(entry->content(), "abc");
    EXPECT_EQ(entry->origin(), found.origin());
    EXPECT_EQ(entry->lastWriteKey(), "20010203040506");
  }
  // Back to the inline shape: the old rare part is released.
  target = bare;
  EXPECT_EQ(target.fullName(), "B");
  EXPECT_FALSE(target.origin());
  EXPECT_EQ(target.content(), "");
  moved.setContent("changed");
  // Each copy holds its own rare part.
  EXPECT_EQ(found.content(), "abc");
  // The moved entry carries the origin the search found and removes that file.
  EXPECT_TRUE(moved.remove().ok());
  EXPECT_FALSE(tree.exists("dir/a.txt"));
}

}  // namespace
}  // namespace morva
