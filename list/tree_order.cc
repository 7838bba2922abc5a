#include "list/tree_order.h"

#include <algorithm>
#include <cstring>
#include <string_view>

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

std::vector<std::uint32_t> nameRanks(const FileList& list) {
  const GatheredTree* tree = list.tree();
  if (tree == nullptr || tree->directoryOf.size() != list.size()) return {};
  const std::vector<GatheredTree::Directory>& directories = tree->directories;
  const std::vector<std::uint32_t>& directoryOf = tree->directoryOf;
  // In the order of gathering, the entries of a directory stand together, sorted
  // by name as the search returned them.
  const std::size_t count = directories.size();
  std::vector<std::uint32_t> first(count, 0);
  std::vector<std::uint32_t> entries(count, 0);
  for (std::size_t i = list.size(); i-- > 0;) {
    first[directoryOf[i]] = static_cast<std::uint32_t>(i);
    ++entries[directoryOf[i]];
  }
  std::vector<std::uint32_t> ranks(list.size());
  std::uint32_t next = 0;
  // Depth first: each directory's names and subdirectory blocks, merged in byte order.
  struct Frame {
    std::uint32_t directory;
    std::uint32_t file = 0;
    std::size_t child = 0;
    std::vector<std::uint32_t> children;
  };
  auto frameOf = [&](std::uint32_t directory) {
    Frame frame{directory, 0, 0, directories[directory].children};
    std::sort(frame.children.begin(), frame.children.end(), [&](std::uint32_t a, std::uint32_t b) {
      return blockBeforeBlock(directories[a].name.view(), directories[b].name.view());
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
        (!childLeft || nameBeforeBlock(list.at(first[directory] + frame.file + 1).name().view(),
                                       directories[frame.children[frame.child]].name.view()))) {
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
