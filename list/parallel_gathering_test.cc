// Gathering on several threads hands back exactly what one thread does: the same
// entries in the same order, the same tree, the same failures in the same places.

#include <gtest/gtest.h>

#include <new>
#include <random>
#include <string>
#include <vector>

#include "app/driver.h"
#include "host/posix_file_system.h"
#include "list/file_list.h"
#include "list/tree_order.h"
#include "report/listing.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/test_tree.h"

namespace morva {
namespace {

using testing::MemoryFileSystem;
using Operation = MemoryFileSystem::Operation;

// Everything a gathering gives, as text.
std::string describe(const FileList& list) {
  std::string text = listingText(list, Layout::entryLine).str();
  for (const SearchFailure& failure : list.failures()) {
    text += "failed " + failure.directory.str() + " " + std::string(failure.status.reason()) + "\n";
  }
  for (const std::uint32_t rank : nameRanks(list))
    text += std::to_string(rank) + " ";
  return text;
}

// A random tree, the same for the same seed: wide and deep directories, one large
// one, names gone before their stat call, directories that cannot be read.
void build(MemoryFileSystem& memory, unsigned seed) {
  std::mt19937 random(seed);
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  std::vector<std::string> directories = {""};
  for (int i = 0; i < 120; ++i) {
    directories.push_back(directories[pick(directories.size())] + "d" + std::to_string(i) + "/");
    memory.directory(directories.back());
  }
  for (int i = 0; i < 1500; ++i) {
    const std::string path =
        directories[pick(directories.size())] + "f" + std::to_string(pick(900)) + ".log";
    memory.file(path, pick(5000), testing::utcSeconds(1990 + static_cast<int>(pick(30)), 1, 1));
    if (pick(40) == 0)
      memory.before(Operation::stat, path, [&memory, path] { memory.erase(path); });
  }
  for (int i = 0; i < 3000; ++i)
    memory.file("d0/large/" + std::to_string(i) + ".log", static_cast<std::uint64_t>(i));
  memory.special("d1/pipe.log");
  memory.link("d2/link.log", "../d3");
  for (int i = 0; i < 4; ++i) {
    const std::string& locked = directories[1 + pick(directories.size() - 1)];
    memory.fail(pick(2) ? Operation::read : Operation::open, locked.substr(0, locked.size() - 1),
                EACCES);
  }
}

TEST(ParallelGatheringTest, AnyNumberOfThreadsGathersWhatOneDoes) {
  for (unsigned seed = 1; seed <= 6; ++seed) {
    for (const char* skeleton : {"*", "*.log", "d0\\\\*"}) {
      MemoryFileSystem alone;
      build(alone, seed);
      const std::string expected =
          describe(FileList(skeleton, Recursion::subdirectories, alone, 0));
      for (const unsigned helpers : {1u, 3u, 7u}) {
        MemoryFileSystem shared;
        build(shared, seed);
        EXPECT_EQ(describe(FileList(skeleton, Recursion::subdirectories, shared, helpers)),
                  expected)
            << "seed " << seed << ", " << skeleton << ", " << helpers << " helpers";
      }
    }
  }
}

// Memory that runs out for a stat piece while the reads and stat pieces of other
// directories are in flight: the walk settles them all and goes on with fewer in
// flight, so a shortage that so much in flight made gives the whole list; one that
// a single thread meets as well reaches the caller, once no piece runs any more
// (AddressSanitizer watches what they write into).
TEST(ParallelGatheringTest, MemoryRunningOutLeavesFewerInFlight) {
  auto make = [](MemoryFileSystem& memory, bool slow) {
    build(memory, 2);
    for (int i = 0; i < 40; ++i)
      memory.file("d3/f" + std::to_string(i));
    memory.answerSlowly(slow);
  };
  for (const bool slow : {false, true}) {
    for (const unsigned helpers : {0u, 3u}) {
      MemoryFileSystem plain;
      make(plain, slow);
      const std::string whole = describe(FileList("*", Recursion::subdirectories, plain, helpers));
      for (const char* failing : {"d3/f17", "d0/large/2900.log"}) {
        const std::string trace = std::string(failing) + ", " + std::to_string(helpers) +
                                  " helpers" + (slow ? ", slow" : "");
        MemoryFileSystem once;
        make(once, slow);
        once.before(Operation::stat, failing, [] { throw std::bad_alloc(); });
        if (helpers == 0 && !slow) {
          // One thread, one directory at a time: nothing to do with less.
          EXPECT_THROW(FileList("*", Recursion::subdirectories, once, helpers), std::bad_alloc);
        } else {
          EXPECT_EQ(describe(FileList("*", Recursion::subdirectories, once, helpers)), whole)
              << trace;
        }
        MemoryFileSystem always;
        make(always, slow);
        always.beforeEach(Operation::stat, failing, [] { throw std::bad_alloc(); });
        EXPECT_THROW(FileList("*", Recursion::subdirectories, always, helpers), std::bad_alloc)
            << trace;
        EXPECT_EQ(always.openDirectories(), 0u) << trace;
      }
    }
  }
}

TEST(ParallelGatheringTest, AWholeRunOnTheHostWritesTheSameBytes) {
  testing::TempTree tree;
  std::mt19937 random(7);
  for (int i = 0; i < 600; ++i) {
    std::string path;
    for (std::size_t depth = random() % 4; depth > 0; --depth) {
      path += 'd';
      path += std::to_string(random() % 6);
      path += '/';
    }
    path += 'f';
    path += std::to_string(i);
    path += i % 3 ? ".log" : ".txt";
    tree.file(path, random() % 3000);
  }
  for (int i = 0; i < 2500; ++i) {
    std::string path = "big/";
    path += std::to_string(i);
    path += ".log";
    tree.file(path, static_cast<std::uint64_t>(i % 7));
  }
  testing::WorkingDirectory inside(tree.path());
  auto run = [&](unsigned helpers, const char* list, const char* commands) {
    std::vector<std::string> args = {"morva", "*.log", "/S", "/O:S-,N", "/Filter=S,LT,100"};
    std::string textFile = "/TXTFile=";
    textFile += list;
    args.push_back(textFile);
    std::string commandFile = "/CMDFile=";
    commandFile += commands;
    args.push_back(commandFile);
    std::vector<const char*> argv;
    for (const std::string& arg : args)
      argv.push_back(arg.c_str());
    StringSink out;
    StringSink err;
    const int status =
        runMorva(static_cast<int>(argv.size()), argv.data(), out, err, hostFileSystem(), helpers);
    return std::to_string(status) + "\n" + out.text() + err.text() + tree.content(list) +
           tree.content(commands);
  };
  const std::string alone = run(0, "one.lst", "one.cmd");
  EXPECT_NE(alone.find("file(s)"), std::string::npos);
  for (const unsigned helpers : {1u, 3u})
    EXPECT_EQ(run(helpers, "one.lst", "one.cmd"), alone) << helpers << " helpers";
}

}  // namespace
}  // namespace morva
