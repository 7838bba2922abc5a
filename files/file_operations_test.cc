/*
 * Runs the file operations of FileEntry on real files inside a temporary tree. One set of tests
 * writes content through one entry and reads it back through another. Others show that URL entries
 * touch no file, that reading a missing file fails and leaves empty content, how remove, copy and
 * move behave, and that a temporary name keeps the entry's other values. Tests that use relative
 * names first make the tree the working directory.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "files/file_entry.h"
#include "host/host_path.h"
#include "tests/support/test_tree.h"

namespace morva {
namespace {

using testing::TempTree;
using testing::WorkingDirectory;

// The pattern i*7 mod 251 has a period that does not divide the piece size of 65536, so a piece
// placed at the wrong offset changes the bytes. For example, byte 36 is 252 mod 251, which is 1.
std::string bytesOfLength(std::size_t n) {
  std::string bytes(n, '\0');
  for (std::size_t i = 0; i < n; ++i)
    bytes[i] = static_cast<char>(i * 7 % 251);
  return bytes;
}

// Writes content of the given length through one entry and reads it back
// through another of the same name.
void roundTrip(const IString& name, std::size_t length) {
  const std::string bytes = bytesOfLength(length);
  FileEntry writer;
  writer.parseName(name);
  writer.setContent(IString(bytes));
  writer.setSize(length);
  ASSERT_TRUE(writer.writeContent().ok());
  FileEntry reader;
  reader.parseName(name);
  // The reader needs the size set, because readContent reads as many bytes as the entry's size
  // says.
  reader.setSize(length);
  ASSERT_TRUE(reader.readContent().ok());
  EXPECT_TRUE(reader.contentLoaded());
  EXPECT_EQ(reader.content().view(), bytes) << name << " " << length;
}

TEST(FileOperationsOfEntryTest, ContentRoundTrips) {
  TempTree tree;
  WorkingDirectory inside(tree.path());
  tree.fileWithContent("existing.bin", std::string(200000, 'x'));
  // 100000 bytes take two pieces for chunked names. A length of 0 takes the chunked path that
  // reads nothing.
  for (std::size_t length : {std::size_t{100000}, std::size_t{0}}) {
    roundTrip("local.bin", length);
    roundTrip(".\\existing.bin", length);             // an existing longer file is replaced
    roundTrip("\\\\SERVER\\SHARE\\unc.bin", length);  // the name part, in the current directory
    for (const char* file : {"local.bin", "existing.bin", "unc.bin"}) {
      // existing.bin starts at 200000 bytes, so ending at exactly length shows that writing
      // replaces the old file rather than overwriting part of it.
      EXPECT_EQ(tree.content(file).size(), length) << file;
    }
  }
}

TEST(FileOperationsOfEntryTest, UrlEntriesTouchNothing) {
  TempTree tree;
  WorkingDirectory inside(tree.path());
  tree.fileWithContent("A.TXT", "abc");
  FileEntry entry;
  entry.parseName("file:///A.TXT");
  entry.setSize(3);
  // Reading a URL entry succeeds and gives empty content; writing one leaves the real file
  // unchanged.
  EXPECT_TRUE(entry.readContent().ok());
  EXPECT_TRUE(entry.contentLoaded());
  EXPECT_EQ(entry.content(), "");
  entry.setContent("xyz");
  EXPECT_TRUE(entry.writeContent().ok());
  EXPECT_EQ(tree.content("A.TXT"), "abc");
}

TEST(FileOperationsOfEntryTest, ReadingAMissingFileLeavesContentEmpty) {
  TempTree tree;
  FileEntry entry;
  entry.parseName(programNameOf(tree.at("missing")));
  entry.setSize(10);
  // The open fails, yet the content counts as loaded and is empty.
  EXPECT_FALSE(entry.readContent().ok());
  EXPECT_TRUE(entry.contentLoaded());
  EXPECT_EQ(entry.content(), "");
}

TEST(FileOperationsOfEntryTest, RemoveCopyMove) {
  TempTree tree;
  tree.fileWithContent("a.txt", "A");
  const IString dir = programNameOf(tree.path());
  const FileEntry a(dir + "\\a.txt");
  ASSERT_TRUE(a.exists());
  EXPECT_TRUE(a.copyTo(dir + "\\b.txt", 0).ok());
  // With option 0, copying onto a file that exists fails with ERROR_FILE_EXISTS.
  EXPECT_EQ(a.copyTo(dir + "\\b.txt", 0).code(), ERROR_FILE_EXISTS);
  EXPECT_TRUE(a.moveTo(dir + "\\c.txt").ok());
  EXPECT_EQ(tree.content("c.txt"), "A");
  EXPECT_EQ(a.size(), 1u);  // the entry still describes the file as it was found
  // The entry found a.txt, which has moved away: the new file of that name stays.
  tree.fileWithContent("a.txt", "another file");
  EXPECT_EQ(a.remove().code(), ERROR_CHANGED_SINCE_LISTED);
  EXPECT_TRUE(tree.exists("a.txt"));
  const FileEntry c(dir + "\\c.txt");
  // c was never replaced, so removing it succeeds, and b.txt stays.
  EXPECT_TRUE(c.remove().ok());
  EXPECT_FALSE(tree.exists("c.txt"));
  EXPECT_TRUE(tree.exists("b.txt"));
}

TEST(FileOperationsOfEntryTest, TemporaryNameKeepsContentStampsAndSize) {
  FileEntry entry;
  entry.setContent("kept");
  entry.setSize(4);
  // Taking a temporary name must keep the content, the size and the last write key.
  const IString write = entry.lastWriteKey();
  ASSERT_TRUE(entry.useTemporaryName().ok());
  EXPECT_EQ(entry.content(), "kept");
  EXPECT_EQ(entry.size(), 4u);
  EXPECT_EQ(entry.lastWriteKey(), write);
  EXPECT_EQ(entry.name().slice(1, 3), "tmp");
  std::string host;
  ASSERT_TRUE(hostPathOf(entry.fullName().view(), host).ok());
  // The temporary file exists on the host once the name is taken; removing it leaves the tree as
  // it was.
  EXPECT_EQ(::access(host.c_str(), F_OK), 0);
  EXPECT_TRUE(entry.remove().ok());
}

}  // namespace
}  // namespace morva
