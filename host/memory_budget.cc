/*
 * Reads the host's memory bounds from /proc and the cgroup file systems and keeps the least.
 * hostMemoryBudget asks groupRoom for cgroup v2 and then v1, rlimitRoom for address space and
 * data, and then MemAvailable. groupRoom finds the process's group in /proc/self/cgroup and the
 * mount in /proc/self/mountinfo, then walks from the group's directory up to the mount, reading
 * limit, usage and memory.stat at each level. The text parsers take strings rather than files, and
 * any source that cannot be read or parsed yields kNoMemoryBound or none rather than an error.
 */
#include "host/memory_budget.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>

namespace morva {

namespace {

// The whole of a small file of /proc or /sys; empty when it cannot be read.
std::string fileText(const std::string& path) {
  // Reads until read returns 0 or fails, retrying after EINTR. A failure after some bytes keeps
  // those bytes.
  std::string text;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

// Calls visit with each line of text, without its newline.
template <typename Visit>
void forEachLine(std::string_view text, Visit visit) {
  // A final newline leaves no empty line to visit. An empty line inside the text is visited as
  // empty, and a last line without a newline is still visited.
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    visit(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

// The fields of a line split at blanks.
template <typename Visit>
void forEachField(std::string_view line, Visit visit) {
  // Only a space separates fields, and runs of spaces give no empty fields: "a  b" visits a and b.
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && line[at] == ' ')
      ++at;
    const std::size_t end = std::min(line.find(' ', at), line.size());
    if (end > at) visit(line.substr(at, end - at));
    at = end;
  }
}

bool hasController(std::string_view list, std::string_view controller) {
  bool found = false;
  std::size_t at = 0;
  // The <= lets the item after the last comma be compared too, so an empty list compares one empty
  // item. Items must match whole: "memoryless" is not "memory".
  while (at <= list.size()) {
    const std::size_t end = std::min(list.find(',', at), list.size());
    if (list.substr(at, end - at) == controller) found = true;
    at = end + 1;
  }
  return found;
}

// The directory of the group at path (in the hierarchy) below a mount.
std::string groupDirectory(const CgroupMount& mount, const std::string& path) {
  std::string below = path;
  // Inside a cgroup namespace, or where the mount shows a group below the root,
  // the path is the mount's root and more.
  if (mount.root != "/" && below.compare(0, mount.root.size(), mount.root) == 0 &&
      (below.size() == mount.root.size() || below[mount.root.size()] == '/')) {
    below.erase(0, mount.root.size());
  }
  if (below == "/") below.clear();
  return mount.mountPoint + below;
}

// The least room of the group at path and each group above it up to the mount.
std::uint64_t groupRoom(bool version2) {
  const std::string path = cgroupPathOf(fileText("/proc/self/cgroup"), version2);
  if (path.empty()) return kNoMemoryBound;
  const std::optional<CgroupMount> mount =
      cgroupMountOf(fileText("/proc/self/mountinfo"), version2);
  if (!mount) return kNoMemoryBound;
  const char* limitName = version2 ? "/memory.max" : "/memory.limit_in_bytes";
  const char* usedName = version2 ? "/memory.current" : "/memory.usage_in_bytes";
  const char* droppableKey = version2 ? "inactive_file" : "total_inactive_file";
  std::uint64_t least = kNoMemoryBound;
  std::string directory = groupDirectory(*mount, path);
  // Each step drops the last component: /sys/fs/cgroup/a/b is read, then /sys/fs/cgroup/a, then
  // the mount point, where the loop stops. A group whose limit is "max" or unreadable adds
  // nothing. Missing usage counts as 0, and a missing memory.stat counts as nothing droppable.
  for (;;) {
    const std::optional<std::uint64_t> limit = limitValue(fileText(directory + limitName));
    if (limit) {
      const std::optional<std::uint64_t> used = limitValue(fileText(directory + usedName));
      const std::uint64_t droppable =
          keyedValue(fileText(directory + "/memory.stat"), droppableKey).value_or(0);
      least = std::min(least, cgroupRoom(*limit, used.value_or(0), droppable));
    }
    if (directory.size() <= mount->mountPoint.size()) break;
    directory.erase(directory.rfind('/'));
  }
  return least;
}

// A resource limit less what the process holds of it, from /proc/self/status.
std::uint64_t rlimitRoom(int resource, std::string_view statusKey) {
  struct rlimit limit {};
  // An unlimited or unreadable limit bounds nothing, and a process already past its limit gets 0.
  if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
    return kNoMemoryBound;
  }
  // The status value is in kB, which keyedValue turns into bytes.
  const std::uint64_t held = keyedValue(fileText("/proc/self/status"), statusKey).value_or(0);
  return limit.rlim_cur > held ? limit.rlim_cur - held : 0;
}

}  // namespace

std::string cgroupPathOf(std::string_view procSelfCgroup, bool version2) {
  std::string path;
  forEachLine(procSelfCgroup, [&](std::string_view line) {
    // hierarchy-ID:controller-list:path
    const std::size_t first = line.find(':');
    if (first == std::string_view::npos) return;
    const std::size_t second = line.find(':', first + 1);
    if (second == std::string_view::npos) return;
    const std::string_view id = line.substr(0, first);
    const std::string_view controllers = line.substr(first + 1, second - first - 1);
    const std::string_view group = line.substr(second + 1);
    // The v2 line has id 0 and an empty controller list, while a v1 line needs memory among its
    // controllers. When several lines qualify the last one wins, and a group not starting with '/'
    // is passed over.
    const bool wanted = version2 ? id == "0" && controllers.empty()
                                 : id != "0" && hasController(controllers, "memory");
    if (wanted && !group.empty() && group[0] == '/') path.assign(group);
  });
  return path;
}

std::optional<CgroupMount> cgroupMountOf(std::string_view procSelfMountinfo, bool version2) {
  std::optional<CgroupMount> found;
  forEachLine(procSelfMountinfo, [&](std::string_view line) {
    // The first qualifying mount wins.
    if (found) return;
    // id parent major:minor root mount-point options [optional...] - type source super
    std::string_view fields[6];
    std::size_t count = 0;
    bool afterDash = false;
    std::string_view type;
    std::string_view super;
    std::size_t afterDashCount = 0;
    forEachField(line, [&](std::string_view field) {
      if (afterDash) {
        if (afterDashCount == 0) type = field;
        if (afterDashCount == 2) super = field;
        ++afterDashCount;
      } else if (field == "-" && count >= 6) {
        afterDash = true;
      } else if (count < 6) {
        fields[count++] = field;
      }
    });
    if (!afterDash || count < 5) return;
    const bool wanted =
        version2 ? type == "cgroup2" : type == "cgroup" && hasController(super, "memory");
    // Mount points with blanks are written with octal escapes; such a mount is
    // passed over.
    if (wanted && fields[4].find('\\') == std::string_view::npos) {
      // Field 4 is the mount point and field 3 the group that is its root.
      found = CgroupMount{std::string(fields[4]), std::string(fields[3])};
    }
  });
  return found;
}

std::optional<std::uint64_t> limitValue(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
    text.remove_suffix(1);
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The number must take the whole trimmed text, so "max", "12x", an empty text or a value past 64
  // bits gives none.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return {};
  return value;
}

std::optional<std::uint64_t> keyedValue(std::string_view text, std::string_view key) {
  std::optional<std::uint64_t> value;
  forEachLine(text, [&](std::string_view line) {
    // The first line that starts with the key wins. Because line.size() exceeds key.size(),
    // rest[0] exists, and it must be ':' or a blank, so a longer key sharing the prefix does not
    // match. total_inactive_file's line does not start with inactive_file at all.
    if (value || line.size() <= key.size() || line.compare(0, key.size(), key) != 0) return;
    std::string_view rest = line.substr(key.size());
    // "Key: value kB" in /proc, "key value" in memory.stat.
    if (rest[0] == ':') rest.remove_prefix(1);
    if (rest.empty() || (rest[0] != ' ' && rest[0] != '\t')) return;
    while (!rest.empty() && (rest[0] == ' ' || rest[0] == '\t'))
      rest.remove_prefix(1);
    std::uint64_t number = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), number);
    if (error != std::errc() || end == rest.data()) return;
    const std::string_view unit(end, static_cast<std::size_t>(rest.data() + rest.size() - end));
    // Only a unit of exactly " kB" scales, so "20000 kB" gives 20480000. Any other text after the
    // number is ignored.
    value = unit == " kB" ? number * 1024 : number;
  });
  return value;
}

std::uint64_t cgroupRoom(std::uint64_t limit, std::uint64_t used, std::uint64_t droppable) {
  // Droppable pages beyond usage leave held at 0 instead of wrapping around. For example, limit 64
  // MiB, used 10 MiB and droppable 4 MiB give 58 MiB.
  const std::uint64_t held = used > droppable ? used - droppable : 0;
  return limit > held ? limit - held : 0;
}

std::uint64_t hostMemoryBudget() {
  std::uint64_t budget = kNoMemoryBound;
  // A source that cannot be read gives kNoMemoryBound and so leaves the minimum unchanged; with no
  // source readable, the result is kNoMemoryBound.
  budget = std::min(budget, groupRoom(true));
  budget = std::min(budget, groupRoom(false));
  budget = std::min(budget, rlimitRoom(RLIMIT_AS, "VmSize"));
  budget = std::min(budget, rlimitRoom(RLIMIT_DATA, "VmData"));
  budget = std::min(budget,
                    keyedValue(fileText("/proc/meminfo"), "MemAvailable").value_or(kNoMemoryBound));
  return budget;
}

}  // namespace morva
