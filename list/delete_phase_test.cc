#include "list/delete_phase.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <algorithm>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "list/sort.h"
#include "tests/support/memory_file_system.h"

namespace morva {
namespace {

using testing::MemoryFileSystem;
using Operation = MemoryFileSystem::Operation;
using Told = std::vector<std::string>;

struct Record : DeletionOutcomes {
  void deleted(const FileEntry& entry) override { told.push_back(entry.fullName().str()); }
  void failed(const FileEntry& entry, const Status& status, const std::string&) override {
    std::string line = entry.fullName().str();
    line.append(" (").append(status.reason()).append(")");
    told.push_back(line);
  }
  Told told;
};

// Where requests wait, many files are in flight; what is told, and in which order,
// is what one file at a time tells: the list's order, failures in their places.
TEST(DeletePhaseTest, ManyInFlightTellWhatOneAtATimeTells) {
  Told expected;
  for (const bool slow : {false, true}) {
    MemoryFileSystem memory;
    memory.answerSlowly(slow);
    for (int i = 0; i < 700; ++i) {
      std::string path = "d";
      path.append(std::to_string(i % 7)).append("/f").append(std::to_string(i));
      memory.file(path, i % 13);
    }
    memory.fail(Operation::rename, "d3/f10", EACCES);
    memory.fail(Operation::rename, "d5/f600", EIO);
    FileList list("*", Recursion::subdirectories, memory);
    ASSERT_EQ(list.size(), 700u);
    sortInTurn(list, sortKeysOf("S-"));  // through the directories in any order
    Record record;
    EXPECT_TRUE(deleteListed(list, memory, record).ok());
    ASSERT_EQ(record.told.size(), 700u);
    EXPECT_EQ(memory.removed().size(), 698u);
    if (!slow) {
      expected = record.told;
    } else {
      EXPECT_EQ(record.told, expected);
    }
    EXPECT_EQ(memory.openDirectories(), 0u);
  }
  EXPECT_NE(std::find(expected.begin(), expected.end(), ".\\d3\\f10 (Permission denied)"),
            expected.end());
}

// An interrupt where many files are in flight: no file is begun after it, the
// files in hand are finished and told, nothing is left under a private name, and
// the run ends by the signal. One directory: its files are one piece of work.
TEST(DeletePhaseDeathTest, AnInterruptFinishesTheFilesInHandAndEndsTheRun) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        MemoryFileSystem memory;
        memory.answerSlowly(true);
        for (int i = 0; i < 600; ++i)
          memory.file(std::string("d/f").append(std::to_string(i)));
        memory.before(Operation::rename, "d/f301", [] { ::kill(::getpid(), SIGTERM); });
        const FileList list("*", Recursion::subdirectories, memory);
        struct Count : DeletionOutcomes {
          explicit Count(MemoryFileSystem& memory) : memory(memory) {}
          void deleted(const FileEntry&) override { ++told; }
          void failed(const FileEntry&, const Status&, const std::string&) override { ++told; }
          void interrupted() override {
            std::size_t hidden = 0;
            for (const std::string& name : memory.names("d"))
              hidden += name.starts_with(".morva-") ? 1 : 0;
            std::fprintf(stderr, "told %zu of 600, %s, hidden %zu\n", told,
                         told == memory.removed().size() ? "each told one removed" : "MISMATCH",
                         hidden);
          }
          MemoryFileSystem& memory;
          std::size_t told = 0;
        } count(memory);
        EXPECT_TRUE(deleteListed(list, memory, count).ok());
        std::fprintf(stderr, "not interrupted\n");
        std::exit(0);
      },
      ::testing::KilledBySignal(SIGTERM),
      "told ([0-9]|[0-9][0-9]|[1-5][0-9][0-9]) of 600, each told one removed, hidden 0");
}

// Many files in flight in many directories, and descriptors for a few: the
// threads take turns with them, and every file is deleted.
TEST(DeletePhaseTest, AShortDescriptorLimitOnlyMakesThemTakeTurns) {
  for (const std::size_t limit : {1u, 2u, 4u}) {
    MemoryFileSystem memory;
    memory.answerSlowly(true);
    for (int i = 0; i < 2000; ++i) {
      memory.file(
          std::string("d").append(std::to_string(i % 40)).append("/e/f").append(std::to_string(i)));
    }
    FileList list("*", Recursion::subdirectories, memory);
    sortInTurn(list, sortKeysOf("N-"));
    memory.limitOpenDirectories(limit);
    Record record;
    EXPECT_TRUE(deleteListed(list, memory, record).ok());
    EXPECT_EQ(memory.removed().size(), 2000u) << limit;
    Told failed;
    std::copy_if(record.told.begin(), record.told.end(), std::back_inserter(failed),
                 [](const std::string& line) { return line.ends_with(")"); });
    EXPECT_EQ(failed, Told{}) << limit;
  }
}

// A signal that the process ignores (nohup's SIGHUP, a background job's SIGINT)
// changes nothing: every file is deleted, one at a time and many in flight.
TEST(DeletePhaseTest, AnIgnoredSignalChangesNothing) {
  for (const int signal : {SIGHUP, SIGINT}) {
    for (const bool slow : {false, true}) {
      struct sigaction ignore {};
      ignore.sa_handler = SIG_IGN;
      sigemptyset(&ignore.sa_mask);
      struct sigaction before {};
      ASSERT_EQ(::sigaction(signal, &ignore, &before), 0);
      MemoryFileSystem memory;
      memory.answerSlowly(slow);
      for (int i = 0; i < 600; ++i)
        memory.file(
            std::string("d").append(std::to_string(i % 3)).append("/f").append(std::to_string(i)));
      memory.before(Operation::rename, "d1/f301", [signal] { ::kill(::getpid(), signal); });
      const FileList list("*", Recursion::subdirectories, memory);
      Record record;
      EXPECT_TRUE(deleteListed(list, memory, record).ok());
      ::sigaction(signal, &before, nullptr);
      EXPECT_EQ(record.told.size(), 600u) << signal << (slow ? " many in flight" : "");
      EXPECT_EQ(memory.removed().size(), 600u) << signal << (slow ? " many in flight" : "");
    }
  }
}

// A piece of work that runs out of memory while others are in flight: the
// failure reaches the caller only once no piece runs, none begins another file,
// and nothing is left under a private name (AddressSanitizer watches the batch).
TEST(DeletePhaseTest, APieceThatThrowsSettlesTheOthersFirst) {
  for (int round = 0; round < 5; ++round) {
    MemoryFileSystem memory;
    memory.answerSlowly(true);
    for (int i = 0; i < 4000; ++i) {
      char path[32];
      std::snprintf(path, sizeof path, "d%d/f%04d", i % 16, i);
      memory.file(path);
    }
    // The first file of the first batch of many fails (the one before it, alone,
    // told that requests wait): the other directories are in flight then.
    memory.before(Operation::rename, "d0/f0016", [] { throw std::bad_alloc(); });
    const FileList list("*", Recursion::subdirectories, memory);
    Record record;
    EXPECT_THROW(static_cast<void>(deleteListed(list, memory, record)), std::bad_alloc);
    const std::size_t removed = memory.removed().size();
    EXPECT_LT(removed, 4000u);
    ::usleep(20000);
    EXPECT_EQ(memory.removed().size(), removed) << "a piece went on after the failure came back";
    for (int d = 0; d < 16; ++d) {
      for (const std::string& name : memory.names(std::string("d").append(std::to_string(d))))
        EXPECT_FALSE(name.starts_with(".morva-")) << name;
    }
  }
}

}  // namespace
}  // namespace morva
