// Trees and names that others control: races between listing and deleting, trees
// deeper than the path limit, objects that are not files, names that would break
// a script or a line.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/driver.h"
#include "host/posix_file_system.h"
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
using testing::WorkingDirectory;

// Between gathering and deleting, a directory of the tree is swapped for a link to
// a directory outside that holds files of the same names.
TEST(HostileTreeTest, ADirectorySwappedForALinkIsNotFollowedByTheDeletion) {
  TempTree tree;
  for (const char* file :
       {"start/keep.txt", "start/sub/a.txt", "start/sub/b.txt", "start/sub/deep/c.txt",
        "outside/a.txt", "outside/b.txt", "outside/deep/c.txt"}) {
    tree.file(file, 1);
  }
  WorkingDirectory inside(tree.at("start"));
  const FileList list("*", Recursion::subdirectories);
  ASSERT_EQ(list.size(), 4u);
  std::filesystem::rename(tree.at("start/sub"), tree.at("start/moved"));
  tree.symlink("../outside", "start/sub");

  StringSink errors;
  EXPECT_EQ(deleteEntries(list, errors, hostFileSystem()), 3u);
  EXPECT_EQ(errors.text(),
            "ERROR: cannot delete -> .\\sub\\a.txt (changed since it was listed)\n"
            "ERROR: cannot delete -> .\\sub\\b.txt (changed since it was listed)\n"
            "ERROR: cannot delete -> .\\sub\\deep\\c.txt (changed since it was listed)\n");
  EXPECT_EQ(tree.files(), (std::vector<std::string>{
                              "outside/a.txt", "outside/b.txt", "outside/deep/c.txt",
                              "start/moved/a.txt", "start/moved/b.txt", "start/moved/deep/c.txt"}));
  EXPECT_TRUE(std::filesystem::is_symlink(tree.at("start/sub")));
}

TEST(HostileTreeTest, AFileReplacedOrGoneIsNotDeleted) {
  TempTree tree;
  tree.file("a.txt", 1);
  tree.file("b.txt", 1);
  tree.file("c.txt", 1);
  WorkingDirectory inside(tree.path());
  const FileList list("*", Recursion::none);
  tree.fileWithContent("a.txt.new", "another");
  std::filesystem::rename(tree.at("a.txt.new"), tree.at("a.txt"));
  std::filesystem::remove(tree.at("b.txt"));
  StringSink errors;
  EXPECT_EQ(deleteEntries(list, errors, hostFileSystem()), 2u);
  EXPECT_EQ(errors.text(),
            "ERROR: cannot delete -> .\\a.txt (changed since it was listed)\n"
            "ERROR: cannot delete -> .\\b.txt (No such file or directory)\n");
  EXPECT_EQ(tree.files(), std::vector<std::string>{"a.txt"});
}

// Full names longer than the host's 4096-byte path limit are gathered and deleted.
TEST(HostileTreeTest, TreesDeeperThanThePathLimit) {
  TempTree tree;
  const std::string component(40, 'd');
  const std::string deep = tree.deepFile(120, component, "deep.txt");
  ASSERT_GT(deep.size(), 4096u);
  tree.file("top.txt", 1);
  const Outcome listed = runMorva({"*", "/S", "/O:N-"}, tree.path());
  EXPECT_EQ(listed.status, 0);
  EXPECT_NE(listed.out.find(" " + deep + "\r\n"), std::string::npos);
  const Outcome deleted = runMorva({"*", "/S", "/Delete", "/Quiet", "/TXTFile=list"}, tree.path());
  EXPECT_EQ(deleted.status, 0) << deleted.err;
  EXPECT_FALSE(tree.deepFileExists(120, component, "deep.txt"));
  EXPECT_FALSE(tree.exists("top.txt"));
  EXPECT_EQ(tree.content("list"), crlf(".\\top.txt\n" + deep + "\n"));
}

// A directory's text is not stored again for every level below it, neither by the
// list nor by the listing: memory grows with the bytes of the names, not with the
// square of the depth.
TEST(HostileTreeTest, DeepTreesTakeMemoryInProportionToTheirNames) {
  if (testing::kSanitizerRuntime) GTEST_SKIP() << "a sanitizer's own memory hides the program's";
  struct Deep {
    int levels;
    std::size_t nameLength;
    long limitKilobytes;
  };
  // Both take some 6 MiB here; held as full texts, their directories' names alone
  // would take 100 MB and 2 GB.
  for (const Deep deep : {Deep{10000, 1, 16 * 1024}, Deep{4000, 255, 16 * 1024}}) {
    TempTree tree;
    const std::string component(deep.nameLength, 'd');
    tree.deepFile(deep.levels, component, "f.log", true);
    RunOptions measured;
    measured.measurePeak = true;
    // The listing spells a directory's text for each of its lines where keeping
    // them all would take the square of the depth: it takes at most twice what
    // the list alone takes.
    RunOptions listed = measured;
    listed.stdoutPath = "/dev/null";
    const Outcome quiet = runMorva({"*.log", "/S", "/O:S", "/Quiet"}, tree.path(), measured);
    const Outcome listing = runMorva({"*.log", "/S", "/O:S"}, tree.path(), listed);
    EXPECT_EQ(listing.status, 0) << listing.err;
    EXPECT_LE(listing.peakKilobytes, 2 * quiet.peakKilobytes) << deep.levels << " levels";
    const Outcome outcome =
        runMorva({"*.log", "/S", "/O:S", "/Quiet", "/Delete"}, tree.path(), measured);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_GT(outcome.peakKilobytes, 0);
    EXPECT_LE(outcome.peakKilobytes, deep.limitKilobytes) << deep.levels << " levels";
    EXPECT_FALSE(tree.deepFileExists(deep.levels, component, "f.log"));
    EXPECT_FALSE(tree.exists("f.log"));
  }
}

TEST(HostileTreeTest, ObjectsThatAreNotFilesAreNeitherListedNorOpened) {
  TempTree tree;
  tree.file("outside/keep.txt", 1);
  tree.file("in/plain.txt", 1);
  tree.fifo("in/fifo");
  tree.symlink("loop", "in/loop");
  tree.symlink("/", "in/root");
  tree.symlink("..", "in/parent");
  tree.symlink("../outside", "in/out");
  tree.directory("in/dir");
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", tree.at("in/socket").c_str());
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const bool device = ::mknod(tree.at("in/device").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
  const Outcome outcome =
      runMorva({"*", "/S", "/O:N", "/Delete", "/TXTFile=dir/list"}, tree.at("in"));
  ::close(sock);
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  // Links are listed and deleted as links; what they point at stays.
  EXPECT_EQ(tree.content("in/dir/list"),
            crlf(".\\loop\n.\\out\n.\\parent\n.\\plain.txt\n.\\root\n"));
  EXPECT_TRUE(tree.exists("in/fifo"));
  EXPECT_TRUE(tree.exists("in/socket"));
  EXPECT_EQ(tree.exists("in/device"), device);
  EXPECT_FALSE(tree.exists("in/root"));
  EXPECT_FALSE(tree.exists("in/out"));
  EXPECT_TRUE(tree.exists("outside/keep.txt"));
}

TEST(HostileTreeTest, AnUnreadableDirectoryIsReportedAndTheRestGathered) {
  TempTree tree;
  tree.file("a/open.txt", 1);
  tree.file("b/secret/hidden.txt", 1);
  tree.file("c/open.txt", 1);
  ::chmod(tree.at("b/secret").c_str(), 0700);
  if (::geteuid() != 0 || !testing::permissionsBind()) {
    GTEST_SKIP() << "needs root able to run the command as another user";
  }
  RunOptions unprivileged;
  unprivileged.unprivileged = true;
  const Outcome outcome = runMorva({"*.txt", "/S"}, tree.path(), unprivileged);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, kBanner +
                             "fetching...\r\n"
                             "ERROR: cannot search -> .\\b\\secret (Permission denied)\r\n");
  EXPECT_NE(outcome.out.find(" .\\a\\open.txt\r\n"), std::string::npos);
  EXPECT_NE(outcome.out.find(" .\\c\\open.txt\r\n"), std::string::npos);
  EXPECT_NE(outcome.out.find("        2 file(s)"), std::string::npos);
}

TEST(HostileTreeTest, AShortDescriptorLimitLosesNoDirectory) {
  // 64 directories, three levels deep, under a limit of 16 descriptors, and of 4:
  // the three streams and one more.
  for (const unsigned descriptors : {16u, 4u}) {
    // A sanitizer's checks need a descriptor of their own.
    if (descriptors == 4 && testing::kSanitizerRuntime) continue;
    TempTree tree;
    for (int a = 0; a < 4; ++a) {
      for (int b = 0; b < 3; ++b) {
        for (int c = 0; c < 4; ++c) {
          char path[32];
          std::snprintf(path, sizeof path, "d%d/e%d/f%d/x.log", a, b, c);
          tree.file(path, 1);
        }
      }
    }
    RunOptions limited;
    limited.descriptorLimit = descriptors;
    const Outcome listed = runMorva({"*.log", "/S", "/Quiet"}, tree.path(), limited);
    EXPECT_EQ(listed.err, kBanner + "fetching...\r\n") << descriptors;
    const Outcome deleted =
        runMorva({"*.log", "/S", "/O:S", "/Delete", "/TXTFile=gone.txt"}, tree.path(), limited);
    EXPECT_EQ(deleted.status, 0) << descriptors;
    EXPECT_EQ(deleted.err,
              kBanner +
                  "fetching...\r\nsorting... (S)\r\ndeleting...\r\ncreating text file... "
                  "(gone.txt)\r\n")
        << descriptors;
    EXPECT_NE(deleted.out.find("       48 file(s)"), std::string::npos);
    EXPECT_EQ(tree.files(), std::vector<std::string>{"gone.txt"}) << descriptors;
  }
}

// An interrupt in the middle of a deletion finishes the file in hand and ends the
// run as the signal ends it: nothing is left under a private name.
TEST(InterruptTest, ADeletionInterruptedLeavesNothingUnderAPrivateName) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    for (int round = 0; round < 2; ++round) {
      TempTree tree;
      for (int i = 0; i < 20000; ++i)
        tree.file(
            std::string("d").append(std::to_string(i % 4)).append("/f").append(std::to_string(i)));
      RunOptions interrupted;
      interrupted.interruptWith = signal;
      interrupted.interruptAfter = "deleting...";
      const Outcome outcome = runMorva({"*", "/S", "/Quiet", "/Delete"}, tree.path(), interrupted);
      EXPECT_EQ(outcome.signal, signal);
      const std::vector<std::string> left = tree.files();
      EXPECT_GT(left.size(), 0u) << "the deletion ended before the signal came";
      for (const std::string& name : left) {
        ASSERT_EQ(name.find("/.morva-"), std::string::npos) << name;
      }
    }
  }
}

// A signal the process ignores changes nothing: under nohup, the hangup of the
// terminal in the middle of a deletion leaves every file to be deleted.
TEST(InterruptTest, AnIgnoredHangupChangesNothing) {
  TempTree tree;
  for (int i = 0; i < 5000; ++i)
    tree.file(
        std::string("d").append(std::to_string(i % 4)).append("/f").append(std::to_string(i)));
  RunOptions nohup;
  nohup.ignoredSignal = SIGHUP;
  nohup.interruptWith = SIGHUP;
  nohup.interruptAfter = "deleting...";
  const Outcome outcome = runMorva({"*", "/S", "/Quiet", "/Delete"}, tree.path(), nohup);
  EXPECT_EQ(outcome.signal, 0);
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_TRUE(tree.files().empty());
}

// A host that refuses every thread beyond the first still gets the whole run,
// with the same bytes.
TEST(HostLimitTest, ARefusedThreadIsDoneWithout) {
  if (!testing::permissionsBind()) GTEST_SKIP() << "root cannot become another user here";
  if (testing::kSanitizerRuntime)
    GTEST_SKIP() << "the sanitizer's runtime needs threads of its own";
  TempTree tree;
  for (int i = 0; i < 300; ++i)
    tree.file(std::string("d")
                  .append(std::to_string(i % 7))
                  .append("/f")
                  .append(std::to_string(i))
                  .append(".log"),
              1);
  ::chmod(tree.path().c_str(), 0777);
  const Outcome free = runMorva({"*.log", "/S", "/O:N"}, tree.path());
  RunOptions oneThread;
  oneThread.unprivileged = true;
  oneThread.user = testing::userOfItsOwn();
  oneThread.processLimit = 1;
  const Outcome limited = runMorva({"*.log", "/S", "/O:N"}, tree.path(), oneThread);
  EXPECT_EQ(limited.status, 0) << limited.err;
  EXPECT_EQ(limited.out, free.out);
  EXPECT_EQ(limited.err, free.err);
}

TEST(HostileNamesTest, NamesKeepTheirBytesAndScriptsStaySafe) {
  TempTree tree;
  const std::string longest(255, 'n');
  const std::vector<std::string> carried = {
      longest,           "a&b|c",       "<x>",   "^()", "a,b;c=d",  "100%",     "bang!",
      "q\"uote",         "apos'trophe", "$HOME", "-rf", "cr\rname", "lf\nname", "esc\x1b[31m",
      "bad\xff\xfeutf8", " leading"};
  for (const std::string& name : carried)
    tree.file(name, 1);
  for (const char* uncarried : {"back\\slash", "trailing ", "tab\t"})
    tree.file(uncarried, 1);
  TempTree out;  // the two files go elsewhere, out of the listed tree
  const Outcome outcome = runMorva(
      {"*", "/O:N", "/CMDFile=" + out.at("do.cmd"), "/TXTFile=" + out.at("list.txt")}, tree.path());
  EXPECT_EQ(outcome.status, 1);
  for (const std::string& name : carried) {
    EXPECT_NE(outcome.out.find(" .\\" + crlf(name) + "\r\n"), std::string::npos) << name;
  }
  EXPECT_EQ(outcome.out.find("slash"), std::string::npos);
  EXPECT_EQ(outcome.out.find("trailing"), std::string::npos);
  // Left alone, and said so: the count and the first in byte order.
  EXPECT_NE(outcome.err.find("left alone: 3 names that hold \"\\\" or end in a blank, the first "
                             ".\\back?slash\r\n"),
            std::string::npos)
      << outcome.err;

  const std::string script = out.content("do.cmd");
  const std::string names = out.content("list.txt");
  EXPECT_NE(script.find("  %1 \".\\a&b|c\" %2"), std::string::npos);
  EXPECT_NE(script.find("  %1 \".\\100%%\" %2"), std::string::npos);
  EXPECT_NE(script.find("  %1 \".\\ leading\" %2"), std::string::npos);
  EXPECT_NE(script.find("  %1 .\\-rf %2"), std::string::npos);
  EXPECT_NE(script.find("  %1 .\\bad\xff\xfeutf8 %2"), std::string::npos);
  for (const char* refused : {"q\"uote", "cr\rname", "lf\nname", "esc\x1b"}) {
    EXPECT_EQ(script.find(refused), std::string::npos) << refused;
  }
  EXPECT_EQ(names.find("cr\rname"), std::string::npos);
  EXPECT_EQ(names.find("lf\nname"), std::string::npos);
  EXPECT_NE(names.find(".\\q\"uote\r\n"), std::string::npos);
  EXPECT_NE(names.find(".\\esc\x1b[31m\r\n"), std::string::npos);
  EXPECT_NE(outcome.err.find("ERROR: cannot write name to command file -> .\\esc?[31m\r\n"),
            std::string::npos);
  EXPECT_NE(outcome.err.find("ERROR: cannot write name to text file -> .\\lf?name\r\n"),
            std::string::npos);

  // Deleting removes exactly what was listed; names the program cannot carry stay,
  // and the line that says so is no error.
  const Outcome deleted = runMorva({"*", "/Delete", "/Quiet"}, tree.path());
  EXPECT_EQ(deleted.status, 0) << deleted.err;
  EXPECT_NE(deleted.err.find("left alone: 3 names"), std::string::npos) << deleted.err;
  EXPECT_EQ(tree.files(), (std::vector<std::string>{"back\\slash", "tab\t", "trailing "}));
}

}  // namespace
}  // namespace morva
