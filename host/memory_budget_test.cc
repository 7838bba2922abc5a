/*
 * Tests the memory_budget text parsers on fixed excerpts of /proc and cgroup files, and checks
 * that the live host gives a nonzero budget.
 */
#include "host/memory_budget.h"

#include <gtest/gtest.h>

namespace morva {
namespace {

TEST(MemoryBudgetTest, FindsTheGroupOfEachHierarchy) {
  // A hybrid host: the v1 memory line and the v2 "0::" line name different groups, and each flag
  // picks its own.
  const char* hybrid =
      "12:cpu,cpuacct:/\n"
      "4:memory:/process_api/692a\n"
      "1:name=systemd:/\n"
      "0::/user.slice\n";
  EXPECT_EQ(cgroupPathOf(hybrid, false), "/process_api/692a");
  EXPECT_EQ(cgroupPathOf(hybrid, true), "/user.slice");
  EXPECT_EQ(cgroupPathOf("5:cpu,memory,pids:/job\n", false), "/job");
  // Controllers must match whole names.
  EXPECT_EQ(cgroupPathOf("5:memoryless:/job\n", false), "");
  EXPECT_EQ(cgroupPathOf("0::/system.slice/cron.service", true), "/system.slice/cron.service");
  EXPECT_EQ(cgroupPathOf("", true), "");
}

TEST(MemoryBudgetTest, FindsTheMountOfEachHierarchy) {
  // The tmpfs and cpu mounts are passed over; the memory mount has the optional field shared:7
  // before the dash and /outer as its root.
  const char* mountinfo =
      "32 23 0:29 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
      "33 32 0:30 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu\n"
      "36 32 0:33 /outer /sys/fs/cgroup/memory rw,relatime shared:7 - cgroup cgroup rw,memory\n"
      "40 32 0:38 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw,nsdelegate\n";
  const std::optional<CgroupMount> v1 = cgroupMountOf(mountinfo, false);
  ASSERT_TRUE(v1.has_value());
  EXPECT_EQ(v1->mountPoint, "/sys/fs/cgroup/memory");
  EXPECT_EQ(v1->root, "/outer");
  const std::optional<CgroupMount> v2 = cgroupMountOf(mountinfo, true);
  ASSERT_TRUE(v2.has_value());
  EXPECT_EQ(v2->mountPoint, "/sys/fs/cgroup/unified");
  // A v1 mount without the memory controller gives none.
  EXPECT_FALSE(cgroupMountOf("33 32 0:30 / /sys/fs/cgroup/cpu rw - cgroup cgroup rw,cpu\n", false));
}

TEST(MemoryBudgetTest, ReadsLimitsAndKeyedValues) {
  EXPECT_EQ(limitValue("67108864\n"), 67108864u);
  EXPECT_EQ(limitValue("max\n"), std::nullopt);
  EXPECT_EQ(limitValue(""), std::nullopt);
  EXPECT_EQ(limitValue("12x"), std::nullopt);
  const char* meminfo = "MemTotal:       24684000 kB\nMemAvailable:   20000 kB\n";
  EXPECT_EQ(keyedValue(meminfo, "MemAvailable"), 20000u * 1024);
  EXPECT_EQ(keyedValue(meminfo, "MemFree"), std::nullopt);
  // Keys match from the start of a line, so inactive_file and total_inactive_file each find their
  // own line.
  const char* stat = "active_file 4096\ninactive_file 8192\ntotal_inactive_file 12288\n";
  EXPECT_EQ(keyedValue(stat, "inactive_file"), 8192u);
  EXPECT_EQ(keyedValue(stat, "total_inactive_file"), 12288u);
}

TEST(MemoryBudgetTest, RoomIsTheLimitLessWhatCannotBeDropped) {
  // 64 MiB less (10 - 4) MiB held leaves 58 MiB. In the last case droppable exceeds used, so
  // nothing counts as held and the whole 64 MiB is room.
  EXPECT_EQ(cgroupRoom(64 << 20, 10 << 20, 4 << 20), std::uint64_t{58} << 20);
  EXPECT_EQ(cgroupRoom(64 << 20, 70 << 20, 0), 0u);
  EXPECT_EQ(cgroupRoom(64 << 20, 1 << 20, 2 << 20), std::uint64_t{64} << 20);
}

TEST(MemoryBudgetTest, TheHostGivesSomeBudget) {
  EXPECT_GT(hostMemoryBudget(), 0u);
}

}  // namespace
}  // namespace morva
