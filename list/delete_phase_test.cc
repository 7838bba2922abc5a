#include "list/delete_phase.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <algorithm>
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
    deleteListed(list, memory, record);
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
        deleteListed(list, memory, count);
        std::fprintf(stderr, "not interrupted\n");
        std::exit(0);
      },
      ::testing::KilledBySignal(SIGTERM),
      "told ([0-9]|[0-9][0-9]|[1-5][0-9][0-9]) of 600, each told one removed, hidden 0");
}

}  // namespace
}  // namespace morva
