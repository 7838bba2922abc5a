// Sort expressions and the sort: any expression gives known keys, and the list it
// orders is the order that stable sorts by each key in turn give.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "app/driver.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_entries.h"
#include "list/sort.h"

using morva::FileEntry;
using morva::FileList;
using morva::IString;
using morva::SortKey;

namespace {

int compareBy(SortKey key, const FileEntry& a, const FileEntry& b) {
  int r = 0;
  switch (morva::fieldOf(key)) {
    case morva::SortField::name:
      r = IString::compareBytes(a.fullName().view(), b.fullName().view()) < 0   ? -1
          : IString::compareBytes(a.fullName().view(), b.fullName().view()) > 0 ? 1
                                                                                : 0;
      break;
    case morva::SortField::size:
      r = (a.size() > b.size()) - (a.size() < b.size());
      break;
    case morva::SortField::lastWrite:
      r = a.lastWriteKey() < b.lastWriteKey() ? -1 : a.lastWriteKey() == b.lastWriteKey() ? 0 : 1;
      break;
    case morva::SortField::lastAccess:
      r = a.lastAccessKey() < b.lastAccessKey()    ? -1
          : a.lastAccessKey() == b.lastAccessKey() ? 0
                                                   : 1;
      break;
    case morva::SortField::creation:
      r = a.creationKey() < b.creationKey() ? -1 : a.creationKey() == b.creationKey() ? 0 : 1;
      break;
  }
  return morva::isDescending(key) ? -r : r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first bytes choose the entries' values, the rest is the expression.
  const std::size_t values = std::min<std::size_t>(size, 16);
  std::vector<FileEntry> entries;
  for (std::size_t i = 0; i < values; ++i) {
    const unsigned v = data[i];
    const std::string name(1 + v % 3, static_cast<char>('A' + v % 5));
    const char* directory = v % 2 ? ".\\A" : ".";
    entries.push_back(morva::fuzzing::entryOf(
        directory, (name + std::to_string(i % 2)).c_str(), v % 4,
        static_cast<std::uint16_t>(8815 + v % 3), static_cast<std::uint16_t>(33 + v % 2),
        static_cast<std::uint16_t>(9000 + v % 4), static_cast<std::uint16_t>(v % 2)));
  }
  IString expression(reinterpret_cast<const char*>(data + values), size - values);
  expression.toUpper();
  const std::vector<SortKey> keys = morva::sortKeysOf(expression);
  for (SortKey key : keys)
    FUZZ_CHECK(morva::isKnown(key));

  FileList list;
  for (const FileEntry& entry : entries)
    list.append(entry);
  morva::sortInTurn(list, keys);
  std::vector<FileEntry> expected = entries;
  for (SortKey key : keys) {
    std::stable_sort(
        expected.begin(), expected.end(),
        [key](const FileEntry& a, const FileEntry& b) { return compareBy(key, a, b) < 0; });
  }
  FUZZ_CHECK(list.size() == expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    FUZZ_CHECK(list.at(i + 1).fullName() == expected[i].fullName());
    FUZZ_CHECK(list.at(i + 1).size() == expected[i].size());
    FUZZ_CHECK(list.at(i + 1).lastWriteKey() == expected[i].lastWriteKey());
  }
  return 0;
}
