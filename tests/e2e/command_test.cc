// The built command, run in temporary trees; its output compared byte for byte.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/driver.h"
#include "tests/support/run_morva.h"
#include "tests/support/sanitizer.h"
#include "tests/support/test_tree.h"

namespace morva {
namespace {

using testing::crlf;
using testing::kBanner;
using testing::Outcome;
using testing::runMorva;
using testing::RunOptions;
using testing::TempTree;
using testing::utcSeconds;

// The two header lines of the listing, with CR LF endings; entry lines follow them directly.
const std::string kHeader = crlf(
    "Last Write        Last Access       Creation          Size   Name\n"
    "----------------- ----------------- ----------------- ------ -------------------\n");

// The listing with the creation column of each entry line checked and blanked:
// the files were made by the test a moment ago, so the column shows today (UTC)
// at an even second, or 80.01.01 00:00:00 where the file system keeps no birth time.
std::string withCreationChecked(std::string listing) {
  char today[16];
  const std::time_t now = std::time(nullptr);
  std::tm broken{};
  gmtime_r(&now, &broken);
  std::strftime(today, sizeof today, "%y.%m.%d ", &broken);
  // The creation column starts 36 bytes into each entry line, after the 18-byte last-write and
  // last-access columns, and is 18 bytes wide including its trailing space.
  constexpr std::size_t kColumn = 36;
  // The search begins at the CR LF that ends the header, kHeader.size() - 2, so the first line
  // examined is the first entry line.
  for (std::size_t at = listing.find("\r\n", kHeader.size() - 2); at != std::string::npos;
       at = listing.find("\r\n", at + 2)) {
    const std::size_t line = at + 2;
    // The summary line begins with spaces, so the loop stops there; a line too short to hold the
    // column also ends it.
    if (line + kColumn + 18 > listing.size() || listing[line] == ' ') break;  // the summary
    const std::string column = listing.substr(line + kColumn, 18);
    const bool noDate = column == "80.01.01 00:00:00 ";
    // The first 9 bytes ("yy.mm.dd ") must match today in UTC. column[16] is the last digit of the
    // seconds, which is even because packed times count in two-second steps.
    const bool fresh = column.compare(0, 9, today) == 0 && (column[16] - '0') % 2 == 0;
    EXPECT_TRUE(noDate || fresh) << column;
    listing.replace(line + kColumn, 18, "<creation>        ");
  }
  return listing;
}

// No arguments, "/?" alone, and "-HELP" followed by another argument all print the usage text with
// status 0. "/?-" is not help: it runs as a search, finds nothing and prints "no files".
TEST(CommandTest, UsageText) {
  TempTree tree;
  for (std::vector<std::string> args : {std::vector<std::string>{}, {"/?"}, {"-HELP", "x"}}) {
    const Outcome outcome = runMorva(args, tree.path());
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, kBanner);
    EXPECT_EQ(outcome.out, crlf(std::string(kUsageText)));
  }
  const Outcome runs = runMorva({"/?-"}, tree.path());
  EXPECT_EQ(runs.err, kBanner + "fetching...\r\n");
  EXPECT_EQ(runs.out, "no files\r\n");
}

class WholeRunTest : public ::testing::Test {
 protected:
  WholeRunTest() {
    // big.log's last write, 13:45:59, is listed as 13:45:58 because the packed time holds
    // two-second counts; its last access is 2001-01-01.
    tree.file("big.log", 5000, utcSeconds(1997, 3, 15, 13, 45, 59), utcSeconds(2001, 1, 1));
    tree.file("small.log", 10, utcSeconds(2020, 1, 1, 12));
    tree.file("keep.txt", 100);
    // 23:59:58 on the leap day of 2000 is held exactly, so it is listed unchanged.
    tree.file("sub/a.log", 5000, utcSeconds(2000, 2, 29, 23, 59, 58), utcSeconds(2000, 3, 1));
    tree.file("sub/deeper/z.log", 1);
  }
  // Builds an expected entry line with the creation column already blanked, as withCreationChecked
  // leaves it.
  static std::string line(const std::string& stamps, const char* size) {
    return stamps + "<creation>        " + size + "\r\n";
  }
  TempTree tree;
};

// *.log with /S gathers four files. The size filter leaves only the two 5000-byte ones, and
// sorting by size descending and then by name puts big.log before sub\a.log. Exactly those two are
// deleted and named in the listing and in both written files.
TEST_F(WholeRunTest, GathersFiltersSortsListsDeletesAndWritesBothFiles) {
  const std::string expected =
      kHeader + line("97.03.15 13:45:58 01.01.01 00:00:00 ", "  5000 .\\big.log") +
      line("00.02.29 23:59:58 00.03.01 00:00:00 ", "  5000 .\\sub\\a.log") +
      "        2 file(s)      10000 bytes used\r\n";
  const Outcome outcome = runMorva({"*.log", "/S", "/O:S-,N", "/Filter=S,LT,100", "/Delete",
                                    "/CMDFile=DO.CMD", "/TXTFile=LIST.TXT"},
                                   tree.path());
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.err, kBanner +
                             "fetching...\r\n"
                             "filtering... (S,LT,100)\r\n"
                             "sorting... (S-,N)\r\n"
                             "deleting...\r\n"
                             "creating command file... (DO.CMD)\r\n"
                             "creating text file... (LIST.TXT)\r\n");
  EXPECT_EQ(withCreationChecked(outcome.out), expected);
  // The expected files are in byte order, so the uppercase names written by the run come first.
  EXPECT_EQ(tree.files(), (std::vector<std::string>{"DO.CMD", "LIST.TXT", "keep.txt", "small.log",
                                                    "sub/deeper/z.log"}));
  EXPECT_EQ(tree.content("LIST.TXT"), ".\\big.log\r\n.\\sub\\a.log\r\n");
  const std::string cmd = tree.content("DO.CMD");
  // Only the tail from ":Process" is compared: one line per name, passing %1, then the name, then
  // %2 to %9.
  EXPECT_EQ(cmd.substr(cmd.find(":Process")),
            ":Process\r\n\r\n"
            "  %1 .\\big.log %2 %3 %4 %5 %6 %7 %8 %9\r\n"
            "  %1 .\\sub\\a.log %2 %3 %4 %5 %6 %7 %8 %9\r\n"
            "\r\n:end\r\n");
  EXPECT_NE(cmd.find("  ECHO   DO.CMD [p1] [p2] [p3]... [p9]\r\n"), std::string::npos);
}

// /Quiet leaves stdout empty, yet all four .log files are still deleted and named in the text
// file.
TEST_F(WholeRunTest, DeleteAndQuietListNothingAndStillNameEveryFile) {
  const Outcome outcome =
      runMorva({"/Quiet", "/Delete", "/TXTFile=out.lst", "/S", "*.log"}, tree.path());
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(tree.files(), (std::vector<std::string>{"keep.txt", "out.lst"}));
  EXPECT_EQ(tree.content("out.lst"),
            ".\\big.log\r\n.\\small.log\r\n.\\sub\\a.log\r\n.\\sub\\deeper\\z.log\r\n");
}

// When /CMDFile and /TXTFile name the same file, what remains in it is the text file's content.
TEST_F(WholeRunTest, BothOptionsNamingOneFileLeaveTheTextFile) {
  runMorva({"*.txt", "/CMDFile=same", "/TXTFile=same"}, tree.path());
  EXPECT_EQ(tree.content("same"), ".\\keep.txt\r\n");
}

// Standard output goes to /dev/full, so the listing fails with ENOSPC, and the command file's
// directory does not exist. Both failures are reported on stderr, the text file is still written,
// and the status is 1.
TEST_F(WholeRunTest, FailuresAreReportedAndTheRunGoesOn) {
  RunOptions full;
  full.stdoutPath = "/dev/full";
  const Outcome outcome =
      runMorva({"*.txt", "/CMDFile=no/such/dir.cmd", "/TXTFile=list"}, tree.path(), full);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err,
            kBanner +
                "fetching...\r\n"
                "ERROR: cannot write -> standard output (No space left on device)\r\n"
                "creating command file... (no/such/dir.cmd)\r\n"
                "ERROR: cannot write -> no/such/dir.cmd (No such file or directory)\r\n"
                "creating text file... (list)\r\n");
  EXPECT_EQ(tree.content("list"), ".\\keep.txt\r\n");
}

TEST_F(WholeRunTest, AFileThatCannotBeDeletedIsReported) {
  // Mode 0555 on sub keeps a.log from being removed, while sub/deeper stays writable, so z.log
  // goes and only a.log is reported. sub's mode is put back before the expectations so the tree
  // stays removable.
  if (!testing::permissionsBind()) GTEST_SKIP() << "permissions do not bind for this user";
  ::chmod(tree.path().c_str(), 0777);
  ::chmod(tree.at("sub/deeper").c_str(), 0777);
  ::chmod(tree.at("sub").c_str(), 0555);
  RunOptions unprivileged;
  unprivileged.unprivileged = true;
  const Outcome outcome = runMorva({"*.log", "/S", "/Delete", "/Quiet"}, tree.path(), unprivileged);
  ::chmod(tree.at("sub").c_str(), 0755);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, kBanner +
                             "fetching...\r\n"
                             "deleting...\r\n"
                             "ERROR: cannot delete -> .\\sub\\a.log (Permission denied)\r\n");
  EXPECT_EQ(tree.files(), (std::vector<std::string>{"keep.txt", "sub/a.log"}));
}

// The run must end by SIGPIPE with only "fetching..." on stderr, both when the signal is left as
// it is and when it is blocked, and no file may be deleted.
TEST_F(WholeRunTest, AClosedPipeEndsTheRunBeforeAnythingIsDeleted) {
  // Also when the parent left SIGPIPE blocked: the write then fails with EPIPE.
  for (const bool blocked : {false, true}) {
    RunOptions closed;
    closed.closedPipe = true;
    closed.pipeSignalBlocked = blocked;
    const Outcome outcome = runMorva({"*.log", "/S", "/Delete"}, tree.path(), closed);
    EXPECT_EQ(outcome.signal, SIGPIPE) << "blocked " << blocked;
    EXPECT_EQ(outcome.err, kBanner + "fetching...\r\n") << "blocked " << blocked;
    EXPECT_TRUE(tree.exists("big.log"));
    EXPECT_TRUE(tree.exists("sub/deeper/z.log"));
  }
}

TEST_F(WholeRunTest, AnOutputFileThatIsStandardOutputIsWrittenThroughIt) {
  // stdout appended to a file (">> log"), and the text file named as that very file
  // or as /dev/stdout: neither empties it, and the text follows the listing.
  tree.fileWithContent("log", "earlier\n");
  for (const char* name : {"/TXTFile=/dev/stdout", "/TXTFile=log"}) {
    RunOptions append;
    append.stdoutPath = tree.at("log");
    append.appendStdout = true;
    // before is read on each pass, so the second pass expects its line to follow the first pass's.
    const std::string before = tree.content("log");
    const Outcome outcome = runMorva({"*.txt", "/Quiet", name}, tree.path(), append);
    EXPECT_EQ(outcome.status, 0) << name;
    EXPECT_EQ(tree.content("log"), before + ".\\keep.txt\r\n") << name;
  }
}

TEST_F(WholeRunTest, RunningOutOfMemoryIsReportedAndDeletesNothing) {
  if (testing::kSanitizerRuntime)
    GTEST_SKIP() << "a sanitizer's runtime cannot run under an address-space limit";
  // About 10 MB of names, in a program limited to 16 MB of address space.
  const std::string stem(240, 'n');
  for (int i = 0; i < 40000; ++i) {
    tree.file("many/" + stem + std::to_string(i) + ".log");
  }
  RunOptions limited;
  // 16 << 20 is 16 MiB. The run must stop with the out-of-memory line after fetching, print no
  // listing, and delete nothing.
  limited.addressSpaceLimit = 16u << 20;
  const Outcome outcome = runMorva({"*.log", "/S", "/Delete"}, tree.path(), limited);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, kBanner + "fetching...\r\nERROR: out of memory\r\n");
  EXPECT_EQ(outcome.out, "");
  EXPECT_TRUE(tree.exists("big.log"));
  EXPECT_TRUE(tree.exists("many/" + stem + "0.log"));
}

// Whatever the limit on address space, the run gives its whole listing or the one
// line "ERROR: out of memory": before the run, while gathering, while sorting and
// listing; never a crash or a signal. (Below about 6 MiB the host cannot load the
// program's libraries at all.) Where the list does not fit, it is kept in runs on
// disk: the listing is the same bytes in less memory than the list held whole.
TEST_F(WholeRunTest, AnyAddressSpaceLimitGivesTheListingOrTheOneErrorLine) {
  if (testing::kSanitizerRuntime) GTEST_SKIP() << "a sanitizer cannot run under such a limit";
  const std::string stem(200, 'n');
  for (int i = 0; i < 40000; ++i) {
    // The files spread over 200 directories of 200 files each. Their sizes are i % 5000, so each
    // size repeats and the name decides the order among equal sizes.
    tree.file("many/d" + std::to_string(i % 200) + "/" + stem + std::to_string(i) + ".log",
              static_cast<std::uint64_t>(i % 5000));
  }
  const std::vector<std::string> arguments = {"*.log", "/S", "/O:S-,N"};
  RunOptions measured;
  measured.measurePeak = true;
  const Outcome whole = runMorva(arguments, tree.path(), measured);
  ASSERT_EQ(whole.status, 0);
  std::size_t listed = 0;
  std::size_t refused = 0;
  // leastListing starts at the unlimited peak and falls to the smallest peak of any limited run
  // that gave the whole listing.
  long leastListing = whole.peakKilobytes;
  // The limits run from 6400 KiB to 57088 KiB in steps of 1536 KiB, 34 runs in all, spanning
  // limits that refuse and limits that list.
  for (std::uint64_t kilobytes = 6400; kilobytes <= 56 * 1024; kilobytes += 1536) {
    RunOptions limited = measured;
    limited.addressSpaceLimit = kilobytes * 1024;
    const Outcome outcome = runMorva(arguments, tree.path(), limited);
    EXPECT_EQ(outcome.signal, 0) << kilobytes << " KiB";
    if (outcome.status == 0) {
      EXPECT_EQ(outcome.out, whole.out) << kilobytes << " KiB";
      EXPECT_EQ(outcome.err, whole.err) << kilobytes << " KiB";
      leastListing = std::min(leastListing, outcome.peakKilobytes);
      ++listed;
    } else {
      EXPECT_EQ(outcome.status, 1) << kilobytes << " KiB";
      EXPECT_TRUE(outcome.err.ends_with("ERROR: out of memory\r\n")) << kilobytes << " KiB";
      // find and rfind agree only when "ERROR" appears once, so a refused run gives exactly one
      // error line.
      EXPECT_EQ(outcome.err.find("ERROR"), outcome.err.rfind("ERROR")) << kilobytes << " KiB";
      // A refused run may already have printed part of the listing, but only a prefix of the whole
      // one.
      EXPECT_TRUE(whole.out.starts_with(outcome.out)) << kilobytes << " KiB";
      ++refused;
    }
  }
  EXPECT_GT(listed, 0u);
  EXPECT_GT(refused, 0u);
  // At least one limited run must have listed everything in under three quarters of the unlimited
  // peak.
  EXPECT_LT(leastListing, whole.peakKilobytes * 3 / 4)
      << "the least memory a listing took, against " << whole.peakKilobytes << " KB unlimited";
}

// A stamp the packed words cannot hold is shown clamped, but the filter and the
// sort take its true time: a file of 1975 is "before 19800101", and a deletion
// guarded so leaves it.
TEST(CommandTest, StampsOutsideThePackedYearsAreShownClampedAndComparedTrue) {
  TempTree tree;
  tree.file("old.log", 1, utcSeconds(1975, 6, 1), utcSeconds(2000, 1, 1));
  tree.file("older.log", 2, utcSeconds(1970, 1, 2), utcSeconds(2000, 1, 1));
  tree.file("new.log", 3, utcSeconds(2000, 1, 1), utcSeconds(2000, 1, 1));
  tree.file("future.log", 4, utcSeconds(2200, 1, 1), utcSeconds(2000, 1, 1));
  const Outcome listed = runMorva({"*.log", "/O:LW"}, tree.path());
  // /O:LW sorts by the true last write, so 1970 comes before 1975 although both show clamped to
  // 80.01.01 00:00:00. 2200 shows as 07.12.31 23:59:58, the largest stamp the packed words hold:
  // year 1980 + 127.
  EXPECT_EQ(
      withCreationChecked(listed.out),
      kHeader + crlf("80.01.01 00:00:00 00.01.01 00:00:00 <creation>             2 .\\older.log\n"
                     "80.01.01 00:00:00 00.01.01 00:00:00 <creation>             1 .\\old.log\n"
                     "00.01.01 00:00:00 00.01.01 00:00:00 <creation>             3 .\\new.log\n"
                     "07.12.31 23:59:58 00.01.01 00:00:00 <creation>             4 .\\future.log\n"
                     "        4 file(s)         10 bytes used\n"));
  // As with S,LT,100 above, the files the condition holds for are left out. The true 1970 and 1975
  // stamps are before 19800101, so those two stay and the other two are deleted.
  const Outcome deleted =
      runMorva({"*.log", "/Filter=LW,LT,19800101", "/Delete", "/Quiet"}, tree.path());
  EXPECT_EQ(deleted.status, 0) << deleted.err;
  EXPECT_TRUE(tree.exists("old.log"));
  EXPECT_TRUE(tree.exists("older.log"));
  EXPECT_FALSE(tree.exists("new.log"));
  EXPECT_FALSE(tree.exists("future.log"));
}

// On a terminal each control byte of the name, here ESC, LF and DEL, shows as "?", while the UTF-8
// bytes of "é" pass. Piped, every byte goes out as it is, except that the name's LF leaves as CR
// LF.
TEST(TerminalTest, ControlCharactersOfNamesShowAsQuestionMarksOnATerminalOnly) {
  TempTree tree;
  const std::string name = "a\x1b[31mred\nfake\x7f\xc3\xa9";
  tree.file(name, 1, utcSeconds(2010, 1, 1), utcSeconds(2010, 1, 1));
  RunOptions terminal;
  terminal.terminal = true;
  const Outcome shown = runMorva({"*"}, tree.path(), terminal);
  EXPECT_NE(shown.out.find(" .\\a?[31mred?fake?\xc3\xa9\r\n"), std::string::npos) << shown.out;
  const Outcome piped = runMorva({"*"}, tree.path());
  EXPECT_NE(piped.out.find(" .\\a\x1b[31mred\r\nfake\x7f\xc3\xa9\r\n"), std::string::npos);
  // The text file, written to the terminal, follows the listing.
  tree.file("b\x1b]0;title\x07\x7f", 1);
  const std::vector<std::string> names = {"b*", "/Quiet", "/TXTFile=/dev/stdout"};
  EXPECT_EQ(runMorva(names, tree.path(), terminal).out, ".\\b?]0;title??\r\n");
  EXPECT_EQ(runMorva(names, tree.path()).out, ".\\b\x1b]0;title\x07\x7f\r\n");
}

// In the command file a name with a space, "%" or "&" is quoted, and "%" is doubled. A name with a
// double quote or a line feed cannot go there and is reported, which makes the status 1. The text
// file refuses only the line-feed name, and error messages show the LF as "?".
TEST(CommandNamesTest, NamesKeepTheirBytesAndTheFilesQuoteOrRefuseThem) {
  TempTree tree;
  for (const char* name : {"a b", "100%", "x&y", "say \"hi\"", "line\nfeed", "plain"}) {
    tree.file(name, 1, utcSeconds(2010, 1, 1), utcSeconds(2010, 1, 1));
  }
  const Outcome outcome =
      runMorva({"*", "/O:N", "/CMDFile=do.cmd", "/TXTFile=list.txt"}, tree.path());
  EXPECT_EQ(outcome.status, 1);
  // The listing keeps every byte; a line feed in a name leaves as CR LF.
  EXPECT_NE(outcome.out.find(" .\\line\r\nfeed\r\n"), std::string::npos);
  EXPECT_NE(outcome.out.find(" .\\say \"hi\"\r\n"), std::string::npos);
  const std::string cmd = tree.content("do.cmd");
  EXPECT_EQ(cmd.substr(cmd.find(":Process")),
            ":Process\r\n\r\n"
            "  %1 \".\\100%%\" %2 %3 %4 %5 %6 %7 %8 %9\r\n"
            "  %1 \".\\a b\" %2 %3 %4 %5 %6 %7 %8 %9\r\n"
            "  %1 .\\plain %2 %3 %4 %5 %6 %7 %8 %9\r\n"
            "  %1 \".\\x&y\" %2 %3 %4 %5 %6 %7 %8 %9\r\n"
            "\r\n:end\r\n");
  EXPECT_EQ(tree.content("list.txt"),
            ".\\100%\r\n.\\a b\r\n.\\plain\r\n.\\say \"hi\"\r\n.\\x&y\r\n");
  EXPECT_NE(outcome.err.find("ERROR: cannot write name to command file -> .\\line?feed\r\n"),
            std::string::npos);
  EXPECT_NE(outcome.err.find("ERROR: cannot write name to command file -> .\\say \"hi\"\r\n"),
            std::string::npos);
  EXPECT_NE(outcome.err.find("ERROR: cannot write name to text file -> .\\line?feed\r\n"),
            std::string::npos);
}

}  // namespace
}  // namespace morva
