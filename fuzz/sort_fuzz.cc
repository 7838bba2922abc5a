// Sort expressions and the sort: any expression gives known keys, and the list it
// orders is the order that stable sorts by each key in turn give.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "app/driver.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_entries.h"
#include "fuzz/sort_reference.h"
#include "list/sort.h"

using morva::FileEntry;
using morva::FileList;
using morva::IString;
using morva::SortKey;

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
  morva::reference::sortInTurn(expected, keys);
  FUZZ_CHECK(list.size() == expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    FUZZ_CHECK(list.at(i + 1).fullName() == expected[i].fullName());
    FUZZ_CHECK(list.at(i + 1).size() == expected[i].size());
    FUZZ_CHECK(list.at(i + 1).lastWriteKey() == expected[i].lastWriteKey());
  }
  return 0;
}
