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
  if (tree == nullptr) return {};
  const std::vector<OriginRef>& directories = tree->directories;
  const std::size_t count = directories.size();
  auto nameOf = [&](std::uint32_t directory) {
    return std::string_view(directories[directory]->name);
  };
  // The subdirectories of each directory, from their parent links: those of
  // directory d are children[childrenFrom[d] .. childrenFrom[d + 1]).
  std::vector<std::uint32_t> childrenFrom(count + 1, 0);
  for (std::size_t d = 1; d < count; ++d)
    ++childrenFrom[directories[d]->parent->serial + 1];
  for (std::size_t d = 0; d < count; ++d)
    childrenFrom[d + 1] += childrenFrom[d];
  std::vector<std::uint32_t> children(count > 0 ? count - 1 : 0);
  {
    std::vector<std::uint32_t> at(childrenFrom.begin(), childrenFrom.end() - 1);
    for (std::size_t d = 1; d < count; ++d)
      children[at[directories[d]->parent->serial]++] = static_cast<std::uint32_t>(d);
  }
  // In the order of gathering, the entries of a directory stand together, sorted
  // by name as the search returned them; each names its directory by its origin.
  std::vector<std::uint32_t> first(count, 0);
  std::vector<std::uint32_t> entries(count, 0);
  for (std::size_t i = list.size(); i-- > 0;) {
    const OriginRef& origin = list.at(i + 1).origin();
    if (!origin || origin->serial >= count || directories[origin->serial] != origin) return {};
    first[origin->serial] = static_cast<std::uint32_t>(i);
    ++entries[origin->serial];
  }
  std::vector<std::uint32_t> ranks(list.size());
  std::uint32_t next = 0;
  // Depth first: each directory's names and subdirectory blocks, merged in byte order.
  // A directory's subdirectories are put in the order of their blocks as it is
  // entered.
  struct Frame {
    std::uint32_t directory;
    std::uint32_t file = 0;
    std::uint32_t child = 0;
  };
  auto frameOf = [&](std::uint32_t directory) {
    std::sort(
        children.begin() + childrenFrom[directory], children.begin() + childrenFrom[directory + 1],
        [&](std::uint32_t a, std::uint32_t b) { return blockBeforeBlock(nameOf(a), nameOf(b)); });
    return Frame{directory, 0, childrenFrom[directory]};
  };
  std::vector<Frame> stack;
  stack.push_back(frameOf(0));
  while (!stack.empty()) {
    Frame& frame = stack.back();
    const std::uint32_t directory = frame.directory;
    const bool fileLeft = frame.file < entries[directory];
    const bool childLeft = frame.child < childrenFrom[directory + 1];
    if (fileLeft &&
        (!childLeft || nameBeforeBlock(list.at(first[directory] + frame.file + 1).nameView(),
                                       nameOf(children[frame.child])))) {
      ranks[first[directory] + frame.file++] = next++;
    } else if (childLeft) {
      const std::uint32_t child = children[frame.child++];
      stack.push_back(frameOf(child));
    } else {
      stack.pop_back();
    }
  }
  return ranks;
}

}  // namespace morva
