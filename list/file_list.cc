#include "list/file_list.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <deque>

#include "platform/file_services.h"
#include "platform/posix_file_system.h"
#include "platform/tree_search.h"

namespace morva {

namespace {

// A directory waiting for its search, with its index among the gathered directories.
struct Pending {
  OriginRef directory;
  std::uint32_t index;
};

bool isDotName(const FILEFINDBUF4& record) {
  return record.achName[0] == '.' &&
         (record.achName[1] == '\0' || (record.achName[1] == '.' && record.achName[2] == '\0'));
}

}  // namespace

FileList::FileList(const IString& skeleton, Recursion recursion)
    : FileList(skeleton, recursion, hostFileSystem()) {}

FileList::FileList(const IString& skeleton, Recursion recursion, FileSystem& fileSystem) {
  gather(skeleton, recursion == Recursion::subdirectories, fileSystem);
}

void FileList::gather(const IString& skeleton, bool recurse, FileSystem& fileSystem) {
  // The skeleton's parts, without looking it up: it names a pattern, not a file.
  FileEntry pattern;
  pattern.parseName(skeleton);
  // A URL or network name names nothing this host can search; a drive with no
  // directory after it (C:*.TXT) names no directory on a host without drives.
  if (pattern.form() != NameForm::local || !pattern.drive().empty()) return;
  const IString prefix = pattern.directoryPrefix();
  if (!prefix.empty() && prefix.at(prefix.length()) != '\\') return;
  const std::string_view name = pattern.name().view();

  // The start directory is the prefix without its separator; the root's text is
  // empty, and its entries carry "\\" so that their full names begin with it.
  const IString start = prefix.empty() ? IString(".") : prefix.slice(1, prefix.length() - 1);
  TreeSearch tree(fileSystem);
  OriginRef root;
  if (const Status status = tree.openRoot(start.view(), root); !status.ok()) {
    // A start directory that is not there gathers nothing, and says nothing.
    if (status.code() != ERROR_PATH_NOT_FOUND && status.code() != ERROR_FILE_NOT_FOUND) {
      failures_.push_back({start.empty() ? IString("\\") : start, status});
    }
    return;
  }

  class Gathered : public FoundObjects {
   public:
    Gathered(FileList& list, std::deque<Pending>& pending) : list_(list), pending_(pending) {}
    void file(const FILEFINDBUF4& record) override {
      if (isDotName(record)) return;
      list_.entries_.push_back(FileEntry::inTree(record));
      list_.directoryOf_.push_back(index);
    }
    void directory(const OriginRef& found, std::string_view name) override {
      const auto child = static_cast<std::uint32_t>(list_.directories_.size());
      list_.directories_.push_back(Directory{index, IString(name), {}});
      list_.directories_[index].children.push_back(child);
      pending_.push_back({found, child});
    }
    std::uint32_t index = 0;

   private:
    FileList& list_;
    std::deque<Pending>& pending_;
  };

  std::deque<Pending> pending;
  Gathered gathered(*this, pending);
  pending.push_back({root, 0});
  directories_.push_back(Directory{0, IString(), {}});
  while (!pending.empty()) {
    const OriginRef directory = std::move(pending.front().directory);
    gathered.index = pending.front().index;
    pending.pop_front();
    const Status status = tree.search(directory, name, recurse, gathered);
    // A directory gone since it was found is no failure; one that is there and
    // cannot be searched is.
    if (!status.ok() && status.code() != ERROR_FILE_NOT_FOUND) {
      failures_.push_back({IString(directoryText(*directory)), status});
    }
  }
}

void FileList::append(FileEntry entry) {
  entries_.push_back(std::move(entry));
  directories_.clear();
  directoryOf_.clear();
}

void FileList::reorder(const std::vector<std::uint32_t>& order) {
  assert(order.size() == entries_.size());
  directories_.clear();
  directoryOf_.clear();
  // Follows each cycle of the permutation once, moving every entry exactly once.
  std::vector<bool> placed(order.size(), false);
  for (std::size_t start = 0; start < order.size(); ++start) {
    if (placed[start] || order[start] == start) continue;
    FileEntry held = std::move(entries_[start]);
    std::size_t at = start;
    while (order[at] != start) {
      entries_[at] = std::move(entries_[order[at]]);
      placed[at] = true;
      at = order[at];
    }
    entries_[at] = std::move(held);
    placed[at] = true;
  }
}

}  // namespace morva

namespace morva {

namespace {

// How a name in a directory compares with a subdirectory's block of full names,
// all of which continue the subdirectory's name with "\\": names hold no "\\".
bool nameBeforeBlock(std::string_view name, std::string_view directory) {
  const std::size_t common = std::min(name.size(), directory.size());
  if (const int r = common ? std::memcmp(name.data(), directory.data(), common) : 0) return r < 0;
  if (name.size() <= directory.size()) return true;
  return static_cast<unsigned char>(name[common]) < static_cast<unsigned char>('\\');
}

// The order of two subdirectory blocks: their names each followed by "\\".
bool blockBeforeBlock(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  if (const int r = common ? std::memcmp(a.data(), b.data(), common) : 0) return r < 0;
  if (a.size() == b.size()) return false;
  // The shorter one goes on with "\\", the longer with its own next byte.
  return a.size() < b.size()
             ? static_cast<unsigned char>('\\') < static_cast<unsigned char>(b[common])
             : static_cast<unsigned char>(a[common]) < static_cast<unsigned char>('\\');
}

}  // namespace

std::vector<std::uint32_t> FileList::nameRanks() const {
  if (directories_.empty() || directoryOf_.size() != entries_.size()) return {};
  // In the order of gathering, the entries of a directory stand together, sorted
  // by name as the search returned them.
  const std::size_t count = directories_.size();
  std::vector<std::uint32_t> first(count, 0);
  std::vector<std::uint32_t> entries(count, 0);
  for (std::size_t i = entries_.size(); i-- > 0;) {
    first[directoryOf_[i]] = static_cast<std::uint32_t>(i);
    ++entries[directoryOf_[i]];
  }
  std::vector<std::uint32_t> ranks(entries_.size());
  std::uint32_t next = 0;
  // Depth first: each directory's names and subdirectory blocks, merged in byte order.
  struct Frame {
    std::uint32_t directory;
    std::uint32_t file = 0;
    std::size_t child = 0;
    std::vector<std::uint32_t> children;
  };
  auto frameOf = [&](std::uint32_t directory) {
    Frame frame{directory, 0, 0, directories_[directory].children};
    std::sort(frame.children.begin(), frame.children.end(), [&](std::uint32_t a, std::uint32_t b) {
      return blockBeforeBlock(directories_[a].name.view(), directories_[b].name.view());
    });
    return frame;
  };
  std::vector<Frame> stack;
  stack.push_back(frameOf(0));
  while (!stack.empty()) {
    Frame& frame = stack.back();
    const std::uint32_t directory = frame.directory;
    const bool fileLeft = frame.file < entries[directory];
    const bool childLeft = frame.child < frame.children.size();
    if (fileLeft &&
        (!childLeft || nameBeforeBlock(entries_[first[directory] + frame.file].name().view(),
                                       directories_[frame.children[frame.child]].name.view()))) {
      ranks[first[directory] + frame.file++] = next++;
    } else if (childLeft) {
      const std::uint32_t child = frame.children[frame.child++];
      stack.push_back(frameOf(child));
    } else {
      stack.pop_back();
    }
  }
  return ranks;
}

}  // namespace morva
