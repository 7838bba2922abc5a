/*
 * Keeps a directory's names packed in one buffer and orders them: add records each name's offset,
 * length and head; sort compares heads first.
 */
#include "host/file_system.h"

#include <algorithm>
#include <cstring>

#include "values/istring.h"

namespace morva {

void DirectoryNames::add(std::string_view name, Type type) {
  items.push_back(Item{IString::headOf(name), static_cast<std::uint32_t>(bytes.size()),
                       static_cast<std::uint32_t>(name.size()), type});
  bytes.append(name);
  bytes.push_back('\0');  // for the calls that take the name
}

void DirectoryNames::sort() {
  std::sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
    // Equal heads mean equal first bytes; memcmp then decides unsigned over the shared length, and
    // a prefix such as "abcdefgh" sorts before "abcdefghi".
    if (a.head != b.head) return a.head < b.head;
    const std::size_t common = std::min(a.length, b.length);
    if (const int r = std::memcmp(bytes.data() + a.offset, bytes.data() + b.offset, common)) {
      return r < 0;
    }
    return a.length < b.length;
  });
}

}  // namespace morva
