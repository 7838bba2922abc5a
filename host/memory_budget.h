// The memory a run may still take, learned from the host at the start. Where a
// memory cgroup bounds the process (a container, systemd's MemoryMax=), the kernel
// does not refuse an allocation past the limit; it kills the process. So the run
// asks beforehand, and keeps what grows with the tree within what it learns:
// - the limit of its own memory cgroup and of each group above it, less what each
//   already uses (page cache the kernel can drop at once, its inactive file pages,
//   is not counted as used): cgroup v2 memory.max and memory.current, v1
//   memory.limit_in_bytes and memory.usage_in_bytes;
// - RLIMIT_AS less the address space the process holds, RLIMIT_DATA less its data;
// - the memory the system has available (MemAvailable).
// The least of these; what cannot be read bounds nothing.
#ifndef MORVA_HOST_MEMORY_BUDGET_H_
#define MORVA_HOST_MEMORY_BUDGET_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace morva {

inline constexpr std::uint64_t kNoMemoryBound = ~std::uint64_t{0};

// The host's budget, read now from /proc and the cgroup file systems.
std::uint64_t hostMemoryBudget();

// The pieces, apart so that each can be tested on text.

// The path of the process's group in the cgroup v2 hierarchy ("0::/path"), or in
// the v1 hierarchy whose controllers include memory; empty when it has none.
std::string cgroupPathOf(std::string_view procSelfCgroup, bool version2);

// A mount of a cgroup file system, from /proc/self/mountinfo: where it is mounted
// and the group that is its root.
struct CgroupMount {
  std::string mountPoint;
  std::string root;
};
// The cgroup2 mount (version2) or the v1 mount that holds the memory controller.
std::optional<CgroupMount> cgroupMountOf(std::string_view procSelfMountinfo, bool version2);

// A limit file's value: a number, or none for "max" or what is not a number.
std::optional<std::uint64_t> limitValue(std::string_view text);

// The value of a "key value" line of a file such as /proc/meminfo ("kB" after it
// makes it kibibytes) or memory.stat; none when there is no such line.
std::optional<std::uint64_t> keyedValue(std::string_view text, std::string_view key);

// The room a group leaves: limit less used, less what it holds that the kernel can
// drop at once; 0 when it is full.
std::uint64_t cgroupRoom(std::uint64_t limit, std::uint64_t used, std::uint64_t droppable);

}  // namespace morva

#endif  // MORVA_HOST_MEMORY_BUDGET_H_
