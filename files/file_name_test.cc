/*
 * Checks how FileEntry::parseName splits a text into its form, host, drive, directory, name,
 * directory prefix and full name. A table of local names, URLs and network names drives the first
 * test. Each row is parsed into a fresh entry, and every part is compared with the row, as are the
 * two transfer flags that follow from the form. The second test parses twice into one entry, so
 * nothing from the first parse may survive.
 */
#include <gtest/gtest.h>

#include "files/file_entry.h"

namespace morva {
namespace {

// One row of the table: the input text, then the parts the parse should give, in the order of the
// checks below.
struct Case {
  const char* text;
  NameForm form;
  const char* host;
  const char* drive;
  const char* directory;
  const char* name;
  const char* prefix;
  const char* full;
};

// One-letter aliases keep each row of the table on one line.
constexpr NameForm L = NameForm::local;
constexpr NameForm U = NameForm::url;
constexpr NameForm N = NameForm::unc;

TEST(FileNameTest, PartsOfEveryForm) {
  // Some rows show rules that are easy to miss. A slash is no separator in a local name:
  // "DIR/A.TXT" is all name. Leading blanks stay in the parts but not in the full name: " C:\X"
  // gives the directory " C:" and the full name "C:\X". In URL and network rows the prefix is
  // empty and the full name equals the name. The server is upper-cased, and "C$" becomes drive
  // "C". An upper-case "FILE:" or an unknown scheme still gives the URL form, with every part
  // empty.
  const Case cases[] = {
      // Local names.
      {"C:\\DIR\\*.TXT", L, "", "C", "\\DIR", "*.TXT", "C:\\DIR\\", "C:\\DIR\\*.TXT"},
      {"C:\\*.TXT", L, "", "C", "\\", "*.TXT", "C:\\", "C:\\*.TXT"},
      {"C:*.TXT", L, "", "C", "", "*.TXT", "C:", "C:*.TXT"},
      {"*.TXT", L, "", "", "", "*.TXT", "", "*.TXT"},
      {"*", L, "", "", "", "*", "", "*"},
      {".\\SUB\\A.TXT", L, "", "", ".\\SUB", "A.TXT", ".\\SUB\\", ".\\SUB\\A.TXT"},
      {"..\\A.TXT", L, "", "", "..", "A.TXT", "..\\", "..\\A.TXT"},
      {"\\DIR\\", L, "", "", "\\DIR", "", "\\DIR\\", "\\DIR\\"},
      {"C:", L, "", "C", "", "", "C:", "C:"},
      {"\\", L, "", "", "\\", " ", "\\", "\\"},
      {"DIR/A.TXT", L, "", "", "", "DIR/A.TXT", "", "DIR/A.TXT"},
      {"  A.TXT \t", L, "", "", "", "A.TXT", "", "A.TXT"},
      {"C:\\DIR\\A.TXT ", L, "", "C", "\\DIR", "A.TXT ", "C:\\DIR\\", "C:\\DIR\\A.TXT"},
      {" C:\\X", L, "", "", " C:", "X", " C:\\", "C:\\X"},
      {"", L, "", "", "", "", "", ""},
      {"FILE:///A.TXT", U, "", "", "", "", "", ""},
      // URLs.
      {"file:///DIR/SUB/A.TXT", U, "localhost", "", "/DIR/SUB", "A.TXT", "", "A.TXT"},
      {"file:///A.TXT", U, "localhost", "", "/", "A.TXT", "", "A.TXT"},
      {"ftp://HOST/PUB/A.TXT", U, "HOST", "", "/PUB", "A.TXT", "", "A.TXT"},
      {"ftp://HOST/C:/PUB/A.TXT", U, "HOST", "C", "/PUB", "A.TXT", "", "A.TXT"},
      {"ftp://HOST/A.TXT", U, "HOST", "", "/", "A.TXT", "", "A.TXT"},
      {"X://HOST/A.TXT", U, "", "", "", "", "", ""},
      {"file:///C|/DIR/A.TXT", U, "localhost", "C", "/DIR", "A.TXT", "", "A.TXT"},
      {"file:///C|A.TXT", U, "localhost", "C", "", "A.TXT", "", "A.TXT"},
      {"file:///", U, "localhost", "", "/", "  ", "", ""},
      {"ftp://HOST/", U, "HOST", "", "/", "  ", "", ""},
      {"ftp://HOST", U, "HOST", "", "/", "  ", "", ""},  // no "/" after the host
      // Network names.
      {"\\\\server\\SHARE\\DIR\\A.TXT", N, "SERVER", "", "SHARE\\DIR", "A.TXT", "", "A.TXT"},
      {"\\\\SERVER\\C$\\DIR\\A.TXT", N, "SERVER", "C", "\\DIR", "A.TXT", "", "A.TXT"},
      {"\\\\SERVER\\SHARE", N, "SERVER", "", "", "SHARE", "", "SHARE"},
      {"\\\\SERVER\\SHARE\\", N, "SERVER", "", "SHARE", "", "", ""},
      {"\\\\SERVER\\X", N, "SERVER", "", "", "X ", "", "X"},
      {"\\\\x://y\\A", N, "X://Y", "", "", "A ", "", "A"},
      {"\\\\server", N, "SERVER", "", "", "  ", "", ""},  // no "\" after the server
  };
  for (const Case& c : cases) {
    // A new entry for each row, so no part can carry over from the row before.
    FileEntry entry;
    entry.parseName(c.text);
    // The trace is set before the checks, so any failure names the input text.
    SCOPED_TRACE(c.text);
    EXPECT_EQ(entry.form(), c.form);
    EXPECT_EQ(entry.host(), c.host);
    EXPECT_EQ(entry.drive(), c.drive);
    EXPECT_EQ(entry.directory(), c.directory);
    EXPECT_EQ(entry.name(), c.name);
    EXPECT_EQ(entry.directoryPrefix(), c.prefix);
    EXPECT_EQ(entry.fullName(), c.full);
    // Only URL entries refuse file access, and every form except local moves content in pieces.
    EXPECT_EQ(entry.noFileAccess(), c.form == U);
    EXPECT_EQ(entry.chunkedTransfer(), c.form != L);
  }
}

TEST(FileNameTest, ParsingAgainReplacesEveryPart) {
  FileEntry entry;
  // This network name sets the host, drive and directory, so each of them must be cleared by the
  // next parse.
  entry.parseName("\\\\SERVER\\C$\\DIR\\A.TXT");
  entry.parseName("B.TXT");
  EXPECT_EQ(entry.form(), NameForm::local);
  EXPECT_EQ(entry.host(), "");
  EXPECT_EQ(entry.drive(), "");
  EXPECT_EQ(entry.directory(), "");
  EXPECT_EQ(entry.fullName(), "B.TXT");
  // Parsing leaves the content unloaded, even for an entry that had been used before.
  EXPECT_FALSE(entry.contentLoaded());
}

}  // namespace
}  // namespace morva
