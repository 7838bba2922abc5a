/*
 * Runs the whole command end to end through runMorva and captures its output and error streams in
 * strings, then checks exit status, exact stream text and what happened to the files. Cases run
 * either in a temporary tree set as the working directory on the host file system, or on a
 * MemoryFileSystem that can inject failures, record removals and cap memory. Together they cover
 * the usage and version decisions, the fixed phase order, refusals that keep anything from being
 * deleted, and a list that spills to disk giving the same bytes as one held whole.
 */
#include "app/driver.h"

#include <gtest/gtest.h>

#include <vector>

#include "list/list_plan.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/test_tree.h"

namespace morva {
namespace {

using testing::TempTree;
using testing::WorkingDirectory;

struct Result {
  int status;
  std::string out;
  std::string err;
};

// argv[0] is prepended because ArgumentLine starts reading at index 1; this form runs on the host
// file system with as many threads as help.
Result run(std::vector<const char*> args) {
  args.insert(args.begin(), "morva");
  StringSink out;
  StringSink err;
  const int status = runMorva(static_cast<int>(args.size()), args.data(), out, err);
  return {status, out.text(), err.text()};
}

// Same as run, but on the given file system; helpers takes its default of 0, so only the caller's
// thread works.
Result runOn(FileSystem& fileSystem, std::vector<const char*> args) {
  args.insert(args.begin(), "morva");
  StringSink out;
  StringSink err;
  const int status = runMorva(static_cast<int>(args.size()), args.data(), out, err, fileSystem);
  return {status, out.text(), err.text()};
}

// Restated here because the driver's banner is internal to its file; every run's error stream
// starts with it.
constexpr std::string_view kBanner =
    "Dorvenix  v1.0\nMorva lists, sorts, filters and deletes files by skeleton\n\n";

TEST(DriverTest, UsageDecision) {
  TempTree tree;
  WorkingDirectory inside(tree.path());
  // Each case asks for usage a different way: no arguments at all, "/?", "-HELP" in any case
  // beside a parameter, "/help:yes" whose last character is not '-', "--help" matching the name
  // "-Help", "-h", the '+' prefix, and "/?" winning over "/Delete".
  for (std::vector<const char*> args : {std::vector<const char*>{},
                                        {"/?"},
                                        {"-HELP", "x"},
                                        {"*.txt", "/help:yes"},
                                        {"--help"},
                                        {"-h"},
                                        {"+H"},
                                        {"/?", "/S", "/Delete"}}) {
    const Result result = run(args);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, kUsageText);
    EXPECT_EQ(result.err, kBanner);
  }
  // "/?-" and "-h-" turn the switch off, and in "/Helpx" the name is followed by neither a
  // separator nor a sign, so none asks for usage; each runs a listing of the empty tree instead.
  for (std::vector<const char*> args : {std::vector<const char*>{"/?-"}, {"-h-"}, {"/Helpx"}}) {
    const Result result = run(args);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "no files\n");
    EXPECT_EQ(result.err, std::string(kBanner) + "fetching...\n");
  }
}

// This host's habit: --version (and /Version, by the switches' rules) writes the
// banner's first line to the output stream, and nothing runs.
TEST(DriverTest, VersionDecision) {
  TempTree tree;
  tree.file("a.txt", 1);
  WorkingDirectory inside(tree.path());
  for (std::vector<const char*> args : {std::vector<const char*>{"--version"},
                                        {"/Version"},
                                        {"-VERSION"},
                                        {"*", "/S", "/Delete", "--Version"},
                                        {"/version:yes"}}) {
    const Result result = run(args);
    EXPECT_EQ(result.status, 0) << args.back();
    EXPECT_EQ(result.out, "Dorvenix  v1.0\n") << args.back();
    EXPECT_EQ(result.err, kBanner) << args.back();
  }
  // The file survives even though one case passed "/Delete", so no phase ran.
  EXPECT_TRUE(tree.exists("a.txt"));
  // Help comes first; a trailing minus turns the switch off; a longer name is none.
  EXPECT_EQ(run({"--version", "--help"}).out, kUsageText);
  // "--version-" is switched off and "/Versions" matches no name, so the run proceeds; "/Quiet"
  // keeps the output stream empty.
  for (std::vector<const char*> args :
       {std::vector<const char*>{"--version-", "/Quiet"}, {"/Versions", "/Quiet"}}) {
    const Result result = run(args);
    EXPECT_EQ(result.out, "") << args.front();
    EXPECT_EQ(result.err, std::string(kBanner) + "fetching...\n") << args.front();
  }
}

TEST(DriverTest, ProgressMessagesInTheirOrder) {
  TempTree tree;
  WorkingDirectory inside(tree.path());
  // Arguments are given out of phase order, yet the progress lines follow the fixed order, with
  // the filter and sort expressions shown in upper case. The phases still announce themselves on
  // an empty tree.
  const Result result = run({"/TXTFile=my list.txt", "/CMDFile=DO.CMD", "/Delete", "/o:s-;n",
                             "/Filter=s,gt,1", "/Quiet"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, std::string(kBanner) +
                            "fetching...\n"
                            "filtering... (S,GT,1)\n"
                            "sorting... (S-;N)\n"
                            "deleting...\n"
                            "creating command file... (DO.CMD)\n"
                            "creating text file... (my list.txt)\n");
  // The command file is created even for an empty list, and the text file exists with nothing in
  // it.
  EXPECT_TRUE(tree.exists("DO.CMD"));
  EXPECT_EQ(tree.content("my list.txt"), "");
}

TEST(DriverTest, EmptyValuesSkipTheirPhase) {
  TempTree tree;
  WorkingDirectory inside(tree.path());
  // "/O:" and "/CMDFile=" have empty values and "/Filter" and "/TXTFile" have none, so every
  // optional phase is skipped and no file is written.
  const Result result = run({"/O:", "/Filter", "/CMDFile=", "/TXTFile"});
  EXPECT_EQ(result.err, std::string(kBanner) + "fetching...\n");
  EXPECT_EQ(result.out, "no files\n");
  EXPECT_TRUE(tree.files().empty());
}

TEST(DriverTest, BadFilterWordsGiveExitStatusOneAndDeleteNothing) {
  TempTree tree;
  tree.file("a.txt", 5);
  tree.file("b.txt", 7);
  WorkingDirectory inside(tree.path());
  // "X" is no known filter key: the expected stream carries the filter's error line twice, then
  // the refusal, and status 1 comes from those error lines.
  const Result result = run({"/Filter=X,GT,5", "/Delete", "/Quiet"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, std::string(kBanner) +
                            "fetching...\n"
                            "filtering... (X,GT,5)\n"
                            "ERROR: bad filter parameter -> X\n"
                            "ERROR: bad filter parameter -> X\n"
                            "ERROR: bad filter, nothing deleted\n");
  EXPECT_TRUE(tree.exists("a.txt"));
  EXPECT_TRUE(tree.exists("b.txt"));
}

TEST(DriverTest, SlashesInTheSkeletonSeparateDirectories) {
  TempTree tree;
  tree.file("src/a.cpp", 1);
  WorkingDirectory inside(tree.path());
  // The slash in "src/a.cpp" is turned into a backslash, so the text file names the file with "\"
  // and a CRLF line end.
  const Result slash = run({"/S", "src/*.cpp", "/Quiet", "/TXTFile=out"});
  EXPECT_EQ(tree.content("out"), "src\\a.cpp\r\n");
  // The skeleton holds "://", so its slashes are kept and nothing is found.
  const Result url = run({"file:///tmp/*", "/TXTFile=out"});
  EXPECT_EQ(url.out, "no files\n");
}

TEST(DriverTest, WhatCannotBeSearchedOrDeletedIsReportedInItsPhase) {
  testing::MemoryFileSystem memory;
  memory.file("home/a.log", 3);
  memory.file("home/locked/b.log", 3);
  memory.file("home/sub/c.log", 3);
  memory.workIn("home");
  // Reading "home/locked" fails, so that directory cannot be searched; the search still goes on
  // through the rest of the tree.
  memory.fail(testing::MemoryFileSystem::Operation::read, "home/locked", EACCES);
  // Deletion goes through rename here: with rename failing for c.log, that file stays and is
  // reported under its name relative to the working directory.
  memory.fail(testing::MemoryFileSystem::Operation::rename, "home/sub/c.log", EROFS);
  const Result result = runOn(memory, {"*.log", "/S", "/Delete", "/Quiet"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, std::string(kBanner) +
                            "fetching...\n"
                            "ERROR: cannot search -> .\\locked (Permission denied)\n"
                            "deleting...\n"
                            "ERROR: cannot delete -> .\\sub\\c.log (Read-only file system)\n");
  // Only a.log is removed: b.log was never gathered and c.log could not be deleted.
  EXPECT_EQ(memory.removed(), std::vector<std::string>{"home/a.log"});
}

// Objects whose names the program's form cannot carry are left alone, and one line
// that is no error says how many and names the first.
TEST(DriverTest, WhatIsLeftAloneIsSaidInOneLine) {
  testing::MemoryFileSystem memory;
  // The backslash inside this name makes it one that is left alone; the report shows it as
  // ".\a?b.log".
  memory.file("home/a\\b.log", 1);
  memory.file("home/kept.log", 1);
  memory.workIn("home");
  const Result one = runOn(memory, {"*.log", "/Delete", "/Quiet"});
  // Status 0 because the left-alone line is no error; only kept.log is deleted.
  EXPECT_EQ(one.status, 0);
  EXPECT_EQ(one.err, std::string(kBanner) +
                         "fetching...\n"
                         "left alone: 1 name that holds \"\\\" or ends in a blank, the first "
                         ".\\a?b.log\n"
                         "deleting...\n");
  EXPECT_EQ(memory.removed(), std::vector<std::string>{"home/kept.log"});
}

// A deletion of every file below the root, as one stray backslash in a script
// asks for, is refused; the listing still runs. Below the root, or without /S,
// the deletion runs.
TEST(DriverTest, ADeletionBelowTheRootIsRefused) {
  struct Case {
    const char* workIn;
    std::vector<const char*> args;
    bool refused;
  };
  // Refused cases reach the root: a skeleton starting at "\", "\..\" climbing no higher than the
  // root, working in the root itself, and ".." from home. Allowed: staying within home, naming
  // "\home\", or no /S.
  const Case cases[] = {
      {"home", {"\\*.log", "/S", "/Delete", "/Quiet"}, true},
      {"home", {"\\..\\*.log", "/S", "/Delete", "/Quiet"}, true},
      {"", {"*.log", "/S", "/Delete", "/Quiet"}, true},
      {"home", {"..\\*.log", "/S", "/Delete", "/Quiet"}, true},
      {"home", {"*.log", "/S", "/Delete", "/Quiet"}, false},
      {"home", {"\\home\\*.log", "/S", "/Delete", "/Quiet"}, false},
      {"", {"*.log", "/Delete", "/Quiet"}, false},
      {"", {"\\*.log", "/Delete", "/Quiet"}, false},
  };
  for (const Case& c : cases) {
    testing::MemoryFileSystem memory;
    memory.file("top.log", 1);
    memory.file("home/a.log", 1);
    memory.workIn(c.workIn);
    const Result result = runOn(memory, c.args);
    const std::string trace = std::string(c.workIn) + " " + c.args[0] + " " + c.args[1];
    if (c.refused) {
      EXPECT_EQ(result.status, 1) << trace;
      EXPECT_EQ(result.err,
                std::string(kBanner) +
                    "fetching...\n"
                    "ERROR: will not delete below the root directory, nothing deleted\n")
          << trace;
      EXPECT_TRUE(memory.removed().empty()) << trace;
    } else {
      EXPECT_EQ(result.status, 0) << trace;
      EXPECT_EQ(result.err, std::string(kBanner) + "fetching...\ndeleting...\n") << trace;
      // Exactly one file goes: a.log under home, or top.log when the run does not recurse.
      EXPECT_EQ(memory.removed().size(), 1u) << trace;
    }
  }
}

// Files whose sizes and stamps tie across three directories, and a work directory
// for the files the run writes.
void plantTies(testing::MemoryFileSystem& memory) {
  // i % 3 spreads the files over three directories. Because 7 and 60 share no factor, i * 7 % 60
  // gives each name f0..f59 exactly once. Sizes repeat every 4 and stamps every 7, so ties are
  // common: i = 5 gives "sub/deep/f35.log", size 100, year 2120.
  for (int i = 0; i < 60; ++i) {
    memory.file("data/" +
                    std::string(i % 3 == 0   ? ""
                                : i % 3 == 1 ? "sub/"
                                             : "sub/deep/") +
                    "f" + std::to_string(i * 7 % 60) + ".log",
                static_cast<std::uint64_t>(i % 4) * 100,
                testing::utcSeconds(1970 + i % 7 * 30, 1, 1));
  }
  memory.directory("work");
}

// A list past the memory the run may take is kept in runs on disk; every phase
// gives the bytes it gives with the list held whole.
TEST(DriverTest, AListPastTheBudgetGivesTheSameBytes) {
  // Each case mixes sorting, filtering (including an unknown key beside a good one), deletion and
  // both written files, so every phase is compared between the spilled list and the whole one.
  const std::vector<std::vector<const char*>> cases = {
      {"data\\*.log", "/S", "/O:S-,N", "/Delete", "/CMDFile=work\\c.cmd", "/TXTFile=work\\t.txt"},
      {"data\\*", "/S", "/O:LW,S-", "/Filter=S,GT,0"},
      {"data\\*", "/S", "/Filter=S,GT,0,X,LT,1", "/Delete", "/TXTFile=work\\t.txt"},
      {"data\\*", "/S", "/O:N-", "/Filter=LW,LT,19800101", "/Delete"},
  };
  for (const std::vector<const char*>& args : cases) {
    testing::MemoryFileSystem whole;
    testing::MemoryFileSystem parts;
    plantTies(whole);
    plantTies(parts);
    // Only this file system gets a small budget, so its list is kept in scratch runs; the other
    // holds the list whole.
    parts.setMemoryBudget(ListPlan::budgetFor(7));
    const Result expected = runOn(whole, args);
    const Result got = runOn(parts, args);
    const std::string trace = std::string(args[1]) + " " + args[2];
    EXPECT_EQ(got.status, expected.status) << trace;
    EXPECT_EQ(got.out, expected.out) << trace;
    EXPECT_EQ(got.err, expected.err) << trace;
    EXPECT_EQ(parts.removed(), whole.removed()) << trace;
    for (const char* written : {"work/c.cmd", "work/t.txt"}) {
      ASSERT_EQ(parts.exists(written), whole.exists(written)) << trace;
      if (whole.exists(written)) {
        EXPECT_EQ(parts.content(written), whole.content(written)) << trace;
      }
    }
    // The scratch file must really have been used, and every scratch file closed again by the end.
    EXPECT_GT(parts.largestScratchFile(), 0u) << trace;
    EXPECT_EQ(parts.scratchFilesOpen(), 0u) << trace;
  }
}

// A run that cannot be kept on disk, or read back, deletes nothing and says why.
TEST(DriverTest, ARunThatCannotBeWrittenOrReadDeletesNothing) {
  using Operation = testing::MemoryFileSystem::Operation;
  struct Case {
    Operation operation;
    int err;
    const char* line;
  };
  // A write that fails part way for lack of space, an open refused on a read-only file system, and
  // a read-back that fails with an I/O error; each is reported against "/tmp".
  const Case cases[] = {
      {Operation::write, ENOSPC, "ERROR: cannot write -> /tmp ("},
      {Operation::open, EROFS, "ERROR: cannot write -> /tmp ("},
      {Operation::read, EIO, "ERROR: cannot read -> /tmp ("},
  };
  for (const Case& c : cases) {
    testing::MemoryFileSystem memory;
    plantTies(memory);
    memory.setMemoryBudget(ListPlan::budgetFor(7));
    // An open fails at once; writes and reads fail only after some bytes have gone through, once
    // the spill is under way.
    if (c.operation == Operation::open) {
      memory.fail(c.operation, testing::MemoryFileSystem::kScratch, c.err);
    } else {
      memory.failAfterBytes(c.operation, testing::MemoryFileSystem::kScratch, 700, c.err);
    }
    const Result result =
        runOn(memory, {"data\\*", "/S", "/O:S", "/Delete", "/TXTFile=work\\t.txt"});
    EXPECT_EQ(result.status, 1) << c.line;
    EXPECT_NE(result.err.find(c.line), std::string::npos) << result.err;
    // The failure stops the run before the delete phase, so nothing is removed and the text file
    // is never written.
    EXPECT_EQ(result.err.find("deleting..."), std::string::npos) << result.err;
    EXPECT_TRUE(memory.removed().empty()) << c.line;
    EXPECT_FALSE(memory.exists("work/t.txt")) << c.line;
    // A listing cut short has no summary.
    EXPECT_EQ(result.out.find("bytes used"), std::string::npos) << result.out;
    EXPECT_EQ(memory.scratchFilesOpen(), 0u) << c.line;
  }
}

// The tree's directories stay in memory whatever becomes of the files: more of
// them than the budget holds is running out of memory, reported before anything
// is deleted.
TEST(DriverTest, DirectoriesBeyondTheBudgetAreRunningOutOfMemory) {
  testing::MemoryFileSystem memory;
  for (int i = 0; i < 40; ++i)
    memory.file("top/d" + std::to_string(i) + "/a.log", 1);
  // Budget for 20 directories while the tree has 41 (top and its 40 subdirectories), so gathering
  // runs out of memory; nothing is listed or deleted.
  memory.setMemoryBudget(20 * (GatheringBound::kDirectoryBytes + 2));
  const Result result = runOn(memory, {"top\\*.log", "/S", "/Delete"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, std::string(kBanner) + "fetching...\nERROR: out of memory\n");
  EXPECT_EQ(result.out, "");
  EXPECT_TRUE(memory.removed().empty());
  // Room for 41 directories lets the same tree gather, and all 40 files are deleted.
  memory.setMemoryBudget(41 * (GatheringBound::kDirectoryBytes + 3));
  const Result fits = runOn(memory, {"top\\*.log", "/S", "/Delete", "/Quiet"});
  EXPECT_EQ(fits.status, 0) << fits.err;
  EXPECT_EQ(memory.removed().size(), 40u);
}

}  // namespace
}  // namespace morva
