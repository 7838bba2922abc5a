#include "list/list_plan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "list/sort.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/test_tree.h"

namespace morva {
namespace {

using testing::MemoryFileSystem;
using testing::utcSeconds;
using Operation = MemoryFileSystem::Operation;

// A tree whose entries tie in every key somewhere: sizes and stamps repeat across
// directories; stamps before 1980 and after 2107; names that differ only in case
// or by a byte below "\"; and a directory "big" that is large enough to be taken
// in the order it was read (see gather()), which is not its names' order.
void plant(MemoryFileSystem& memory) {
  const std::int64_t stamps[] = {utcSeconds(1975, 6, 1), utcSeconds(1997, 3, 15, 13, 45, 58),
                                 utcSeconds(2200, 1, 1), utcSeconds(1979, 12, 31, 23, 59, 59),
                                 utcSeconds(2024, 2, 29, 12)};
  const char* names[] = {"a.txt", "B.txt", "b.txt", "a b.txt", "a!", "z", "~x", "A.TXT"};
  const char* directories[] = {"", "sub/", "sub/deep/", "sub!/", "zz/", "big/"};
  std::size_t n = 0;
  for (const char* directory : directories) {
    for (const char* name : names) {
      memory.file(std::string(directory) + name, (n * 37) % 5 * 1000, stamps[n % 5]);
      ++n;
    }
  }
  for (int i = 30; i-- > 0;)
    memory.file("big/f" + std::to_string(i * 7 % 30), static_cast<std::uint64_t>(i % 3),
                stamps[i % 5]);
}

// Everything the later phases read of each entry, in the list's order.
std::vector<std::string> readBack(const FileList& list) {
  std::vector<std::string> seen;
  FileList::Reader reader(list);
  while (const FileEntry* entry = reader.next()) {
    seen.push_back(entry->fullName().str() + " " + std::to_string(entry->size()) + " " +
                   entry->lastWriteKey().str() + " " + entry->lastAccessKey().str() + " " +
                   entry->creationKey().str() + " " + entry->lastWrite().key().str() + " " +
                   std::to_string(entry->attributes()) + " " +
                   std::to_string(entry->allocatedSize()) + " " +
                   std::to_string(entry->identity().inode));
  }
  EXPECT_TRUE(reader.status().ok());
  return seen;
}

struct Outcome {
  std::vector<std::string> entries;
  std::string errors;
  std::size_t runs = 0;
};

// Gathers, filters and sorts as a run does, with memory for at most `held`
// entries (none: no bound).
Outcome gather(const char* sortExpression, const char* filterExpression, std::size_t held) {
  MemoryFileSystem memory;
  plant(memory);
  if (held > 0) memory.setMemoryBudget(ListPlan::budgetFor(held));
  ListPlan plan(filterExpression, sortKeysOf(sortExpression), memory);
  FileList list("*", Recursion::subdirectories, memory, 0, {}, 20, &plan);
  Outcome outcome;
  StringSink errors;
  EXPECT_TRUE(plan.status().ok());
  if (*filterExpression != '\0') plan.filter(list, errors);
  if (*sortExpression != '\0') plan.sort(list);
  plan.finish(list);
  outcome.entries = readBack(list);
  EXPECT_EQ(list.size(), outcome.entries.size());
  outcome.errors = errors.text();
  outcome.runs = plan.runs();
  return outcome;
}

TEST(ListPlanTest, AListInRunsReadsAsTheListHeldWhole) {
  struct Case {
    const char* sort;
    const char* filter;
  };
  const Case cases[] = {
      {"", ""},
      {"N", ""},
      {"N-", ""},
      {"S", ""},
      {"S-", ""},
      {"LW", ""},
      {"LW-", ""},
      {"LA", ""},
      {"C-", ""},
      {"S-,N", ""},
      {"N,S-", ""},
      {"LW,S-", ""},
      {"S,LW,LA,C,N", ""},
      {"S,S,S,S,S,S", ""},
      {"S,LW-,LA,C", ""},
      {"X", ""},
      {"", "S,GT,1000"},
      {"S-", "LW,LT,19800101"},
      {"N", "LW,GT,21000101"},
      {"LW", "S,GT,0,S,LT,4000"},
      {"S", "Q,GT,1"},
      {"N-", "S,XX,1,S,GT,2000,LA,EQ,3"},
  };
  for (const Case& c : cases) {
    const Outcome whole = gather(c.sort, c.filter, 0);
    for (std::size_t held : {1, 3, 17}) {
      const Outcome runs = gather(c.sort, c.filter, held);
      // Runs were written; those of one level were merged as they came.
      EXPECT_GE(runs.runs, 1u) << c.sort << " " << c.filter;
      EXPECT_LE(runs.runs, 3u * 4) << c.sort << " " << c.filter;
      EXPECT_EQ(runs.entries, whole.entries) << c.sort << " / " << c.filter << " in " << held;
      EXPECT_EQ(runs.errors, whole.errors) << c.sort << " / " << c.filter << " in " << held;
    }
    EXPECT_EQ(whole.runs, 0u);
  }
}

TEST(ListPlanTest, AStampOutsideThePackedYearsKeepsItsTrueTimeThroughARun) {
  const Outcome runs = gather("LW", "", 2);
  ASSERT_FALSE(runs.entries.empty());
  // The file of 1975 comes first and shows its clamped stamp; its key is its own.
  EXPECT_NE(runs.entries.front().find(" 19750601000000 "), std::string::npos)
      << runs.entries.front();
  EXPECT_NE(runs.entries.front().find(" 19800101000000 "), std::string::npos);
  EXPECT_NE(runs.entries.back().find(" 22000101000000 "), std::string::npos) << runs.entries.back();
}

TEST(ListPlanTest, ARunThatCannotBeWrittenOrReadIsTold) {
  {
    MemoryFileSystem memory;
    plant(memory);
    memory.setMemoryBudget(ListPlan::budgetFor(4));
    memory.failAfterBytes(Operation::write, MemoryFileSystem::kScratch, 300, ENOSPC);
    ListPlan plan("", sortKeysOf("S"), memory);
    FileList list("*", Recursion::subdirectories, memory, 0, {}, 20, &plan);
    EXPECT_EQ(plan.status().code(), Status::fromErrno(ENOSPC).code());
    EXPECT_FALSE(plan.readFailed());
    EXPECT_EQ(plan.where(), "/tmp");
  }
  {
    // Runs merged while gathering are read back then.
    MemoryFileSystem memory;
    plant(memory);
    memory.setMemoryBudget(ListPlan::budgetFor(2));
    memory.failAfterBytes(Operation::read, MemoryFileSystem::kScratch, 200, EIO);
    ListPlan plan("", sortKeysOf("S"), memory);
    FileList list("*", Recursion::subdirectories, memory, 0, {}, 20, &plan);
    EXPECT_EQ(plan.status().code(), Status::fromErrno(EIO).code());
    EXPECT_TRUE(plan.readFailed());
  }
  {
    MemoryFileSystem memory;
    plant(memory);
    // Three runs: too few to be merged while gathering.
    memory.setMemoryBudget(ListPlan::budgetFor(40));
    memory.failAfterBytes(Operation::read, MemoryFileSystem::kScratch, 1000, EIO);
    ListPlan plan("", sortKeysOf("S"), memory);
    FileList list("*", Recursion::subdirectories, memory, 0, {}, 20, &plan);
    ASSERT_TRUE(plan.status().ok());
    plan.sort(list);
    plan.finish(list);
    FileList::Reader reader(list);
    std::size_t read = 0;
    while (reader.next() != nullptr)
      ++read;
    EXPECT_LT(read, list.size());
    EXPECT_EQ(reader.status().code(), Status::fromErrno(EIO).code());
    EXPECT_EQ(reader.where(), "/tmp");
  }
}

TEST(ListPlanTest, TheBudgetBoundsTheEntriesHeld) {
  EXPECT_EQ(ListPlan::entriesWithin(0), 1u);
  EXPECT_EQ(ListPlan::entriesWithin(ListPlan::budgetFor(1000)), 1000u);
  EXPECT_GT(ListPlan::entriesWithin(~std::uint64_t{0}), std::size_t{1} << 40);
  // 64 MiB, less what is set aside, holds some 160,000.
  EXPECT_EQ(ListPlan::entriesWithin(std::uint64_t{64} << 20), 163840u);
}

}  // namespace
}  // namespace morva
