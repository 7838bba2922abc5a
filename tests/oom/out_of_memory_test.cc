// Every allocation of a small run refused in turn: the run either ends with the one
// line "ERROR: out of memory" and deletes nothing more than it had, or, where the
// refusal is done without (a helper thread), gives the same bytes as a run that
// was refused nothing. Never a crash, never a second line, and no thread touches
// what the run let go of (the sanitizers watch).
//
// This test has a program of its own: it replaces the global operator new and
// delete, every form of them (a sanitizer's runtime brings its own, and takes
// none of them where the program gives all), so that the allocation it chooses
// fails.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "app/driver.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/sanitizer.h"

namespace {

// Counts the allocations made while armed, and refuses the one numbered refused.
std::atomic<bool> armed{false};
std::atomic<long> counted{0};
std::atomic<long> refused{-1};

void* allocate(std::size_t size, std::align_val_t alignment = std::align_val_t{0}) {
  if (armed.load(std::memory_order_relaxed) &&
      counted.fetch_add(1, std::memory_order_relaxed) == refused.load(std::memory_order_relaxed)) {
    return nullptr;
  }
  if (size == 0) size = 1;
  const auto align = static_cast<std::size_t>(alignment);
  if (align > alignof(std::max_align_t)) {
    return std::aligned_alloc(align, (size + align - 1) / align * align);
  }
  return std::malloc(size);
}

}  // namespace

// What this operator new gives is malloc's, and goes back to free.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size) {
  if (void* p = allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* p = allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  if (void* p = allocate(size, alignment)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  if (void* p = allocate(size, alignment)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return allocate(size);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocate(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocate(size, alignment);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}

namespace morva {
namespace {

using testing::MemoryFileSystem;

struct Result {
  int status = 0;
  std::string out;
  std::string err;
  std::vector<std::string> removed;
};

// A run with every phase, over a small tree in memory, refusing allocation number
// refuse (-1: none); count is set to the allocations it made.
Result runRefusing(long refuse, bool slow, unsigned helpers, long& count) {
  MemoryFileSystem memory;
  memory.workIn("home");
  memory.answerSlowly(slow);
  for (int i = 0; i < 24; ++i) {
    memory.file("home/d" + std::to_string(i % 4) + "/f" + std::to_string(i) + ".log",
                static_cast<std::uint64_t>(i * 37 % 11), 900000000 + i * 86400);
  }
  memory.file("home/top.log", 5);
  memory.file("home/keep.txt", 5);
  const std::vector<const char*> argv = {"morva",
                                         "*.log",
                                         "/S",
                                         "/Filter=S,GT,9",
                                         "/O:S-,LW,N",
                                         "/Delete",
                                         "/CMDFile=\\dev\\null",
                                         "/TXTFile=/dev/null"};
  StringSink out;
  StringSink err;
  Result result;
  counted = 0;
  refused = refuse;
  armed = true;
  result.status = runMorva(static_cast<int>(argv.size()), argv.data(), out, err, memory, helpers);
  armed = false;
  count = counted;
  result.out = out.text();
  result.err = err.text();
  result.removed = memory.removed();
  return result;
}

void refuseEachInTurn(bool slow, unsigned helpers) {
  long total = 0;
  const Result whole = runRefusing(-1, slow, helpers, total);
  ASSERT_EQ(whole.status, 0) << whole.err;
  ASSERT_GT(whole.removed.size(), 10u);
  ASSERT_GT(total, 100);
  const std::string oom = "ERROR: out of memory\n";
  long failures = 0;
  // Under a sanitizer the 63 threads of each run with many in flight cost a
  // second and more; there every third allocation is refused.
  const long step = slow && testing::kSanitizerRuntime ? 3 : 1;
  for (long refuse = 0; refuse < total + 20; refuse += step) {
    long count = 0;
    const Result result = runRefusing(refuse, slow, helpers, count);
    const std::string trace = "allocation " + std::to_string(refuse) + " of " +
                              std::to_string(total) + (slow ? ", many in flight" : "");
    if (result.status == 0) {
      // Done without (a helper thread), or past the run's last allocation.
      EXPECT_EQ(result.out, whole.out) << trace;
      EXPECT_EQ(result.err, whole.err) << trace;
      EXPECT_EQ(result.removed.size(), whole.removed.size()) << trace;
      continue;
    }
    ++failures;
    EXPECT_EQ(result.status, 1) << trace;
    ASSERT_TRUE(result.err.ends_with(oom)) << trace << "\n" << result.err;
    // Everything before the line is what the whole run wrote up to there.
    const std::string before = result.err.substr(0, result.err.size() - oom.size());
    EXPECT_TRUE(whole.err.starts_with(before)) << trace << "\n" << result.err;
    EXPECT_TRUE(whole.out.starts_with(result.out)) << trace;
    // Nothing deleted but what the whole run deletes, and once the failure came,
    // nothing more: the files in flight at most.
    for (const std::string& path : result.removed) {
      EXPECT_NE(std::find(whole.removed.begin(), whole.removed.end(), path), whole.removed.end())
          << trace << " " << path;
    }
  }
  EXPECT_GT(failures, total / step / 2);
  std::fprintf(stderr, "%ld allocations, %ld refusals ended the run\n", total, failures);
}

TEST(OutOfMemoryTest, EachAllocationOfARunRefusedInTurn) {
  refuseEachInTurn(false, 0);
}

TEST(OutOfMemoryTest, EachAllocationRefusedWithHelperThreads) {
  refuseEachInTurn(false, 2);
}

TEST(OutOfMemoryTest, EachAllocationRefusedWithManyInFlight) {
  refuseEachInTurn(true, 2);
}

}  // namespace
}  // namespace morva
