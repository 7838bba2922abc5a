#include "host/file_system.h"

#include <algorithm>
#include <cstring>

namespace morva {

void DirectoryNames::add(std::string_view name, Type type) {
  std::uint64_t head = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    head = head << 8 | (i < name.size() ? static_cast<unsigned char>(name[i]) : 0);
  }
  items.push_back(Item{head, static_cast<std::uint32_t>(bytes.size()),
                       static_cast<std::uint32_t>(name.size()), type, false});
  bytes.append(name);
  bytes.push_back('\0');  // for the calls that take the name
}

void DirectoryNames::sort() {
  std::sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
    if (a.head != b.head) return a.head < b.head;
    const std::size_t common = std::min(a.length, b.length);
    if (const int r = std::memcmp(bytes.data() + a.offset, bytes.data() + b.offset, common)) {
      return r < 0;
    }
    return a.length < b.length;
  });
}

}  // namespace morva
