// The sort keys: which field an order goes by, in which direction, the number each
// key has always had (1 to 10), and the words of a sort expression that name them.
// This table is the one place that knows them; the driver reads words through it
// and the sort reads fields and directions.
#ifndef MORVA_LIST_SORT_KEY_H_
#define MORVA_LIST_SORT_KEY_H_

#include <cstdint>
#include <string_view>

namespace morva {

enum class SortKey : std::uint8_t {
  none = 0,
  nameAscending = 1,  // full names in byte order
  nameDescending = 2,
  sizeAscending = 3,
  sizeDescending = 4,
  lastWriteAscending = 5,  // stamps to the second
  lastWriteDescending = 6,
  lastAccessAscending = 7,
  lastAccessDescending = 8,
  creationAscending = 9,
  creationDescending = 10,
};

enum class SortField : std::uint8_t { name, size, lastWrite, lastAccess, creation };

// The words of a sort expression (in capitals) and the keys they name; a word
// without a sign sorts ascending.
struct SortWord {
  std::string_view word;
  SortKey key;
};
inline constexpr SortWord kSortWords[] = {
    {"N", SortKey::nameAscending},         {"N+", SortKey::nameAscending},
    {"N-", SortKey::nameDescending},       {"S", SortKey::sizeAscending},
    {"S+", SortKey::sizeAscending},        {"S-", SortKey::sizeDescending},
    {"LW", SortKey::lastWriteAscending},   {"LW+", SortKey::lastWriteAscending},
    {"LW-", SortKey::lastWriteDescending}, {"LA", SortKey::lastAccessAscending},
    {"LA+", SortKey::lastAccessAscending}, {"LA-", SortKey::lastAccessDescending},
    {"C", SortKey::creationAscending},     {"C+", SortKey::creationAscending},
    {"C-", SortKey::creationDescending},
};

// The key a word names; none for any other word.
constexpr SortKey sortKeyOfWord(std::string_view word) {
  for (const SortWord& known : kSortWords) {
    if (known.word == word) return known.key;
  }
  return SortKey::none;
}

constexpr bool isKnown(SortKey key) {
  return key >= SortKey::nameAscending && key <= SortKey::creationDescending;
}
// REQUIRES: isKnown(key).
constexpr SortField fieldOf(SortKey key) {
  return static_cast<SortField>((static_cast<int>(key) - 1) / 2);
}
constexpr bool isDescending(SortKey key) {
  return static_cast<int>(key) % 2 == 0;
}

}  // namespace morva

#endif  // MORVA_LIST_SORT_KEY_H_
