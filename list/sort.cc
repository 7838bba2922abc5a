#include "list/sort.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

namespace morva {

namespace {

bool isKnown(SortKey key) {
  return key >= 1 && key <= 10;
}

// Compares the byte strings that two sets of pieces spell.
int compareSpelled(const FullNamePieces& a, const FullNamePieces& b) {
  std::size_t pa = 0, oa = 0, pb = 0, ob = 0;
  const auto& x = a.pieces;
  const auto& y = b.pieces;
  for (;;) {
    while (pa < x.size() && oa == x[pa].size())
      ++pa, oa = 0;
    while (pb < y.size() && ob == y[pb].size())
      ++pb, ob = 0;
    if (pa == x.size() || pb == y.size()) return (pa != x.size()) - (pb != y.size());
    const std::size_t n = std::min(x[pa].size() - oa, y[pb].size() - ob);
    if (const int r = std::memcmp(x[pa].data() + oa, y[pb].data() + ob, n)) return r;
    oa += n;
    ob += n;
  }
}

int compareFullNames(const FileEntry& a, const FileEntry& b) {
  const FullNamePieces x = a.fullNamePieces();
  const FullNamePieces y = b.fullNamePieces();
  // Entries of one directory share their directory text: their names decide.
  if (std::equal(x.pieces.begin(), x.pieces.end() - 1, y.pieces.begin(),
                 [](std::string_view p, std::string_view q) {
                   return p.size() == q.size() && (p.empty() || p.data() == q.data());
                 })) {
    const std::strong_ordering order = IString::compareBytes(x.pieces.back(), y.pieces.back());
    return order < 0 ? -1 : order > 0 ? 1 : 0;
  }
  return compareSpelled(x, y);
}

// One key's values, taken once per sort, so that comparing two entries reads two
// numbers instead of building two texts.
struct Column {
  SortKey key;
  std::vector<std::int64_t> numbers;  // stamps
  std::vector<std::uint64_t> sizes;
};

}  // namespace

void sort(FileList& list, SortKey key) {
  sortInTurn(list, std::span<const SortKey>(&key, 1));
}

void sortInTurn(FileList& list, std::span<const SortKey> keys) {
  const std::size_t n = list.size();
  if (n < 2) return;
  // The last key applied is the primary order, the one before breaks its ties...
  std::vector<Column> columns;
  for (auto key = keys.rbegin(); key != keys.rend(); ++key) {
    if (!isKnown(*key)) continue;
    Column column{*key, {}, {}};
    if (*key == 3 || *key == 4) {
      column.sizes.reserve(n);
      for (const FileEntry& entry : list)
        column.sizes.push_back(entry.size());
    } else if (*key >= 5) {
      column.numbers.reserve(n);
      for (const FileEntry& entry : list) {
        const Stamp& stamp = *key <= 6   ? entry.lastWrite()
                             : *key <= 8 ? entry.lastAccess()
                                         : entry.creation();
        column.numbers.push_back(stamp.order());
      }
    }
    columns.push_back(std::move(column));
  }
  if (columns.empty()) return;

  std::vector<std::uint32_t> order(n);
  std::iota(order.begin(), order.end(), 0u);
  auto before = [&](std::uint32_t a, std::uint32_t b) {
    for (const Column& column : columns) {
      const bool descending = column.key % 2 == 0;
      int r = 0;
      if (column.key <= 2) {
        r = compareFullNames(list.at(a + 1), list.at(b + 1));
      } else if (!column.sizes.empty()) {
        r = (column.sizes[a] > column.sizes[b]) - (column.sizes[a] < column.sizes[b]);
      } else {
        r = (column.numbers[a] > column.numbers[b]) - (column.numbers[a] < column.numbers[b]);
      }
      if (r != 0) return descending ? r > 0 : r < 0;
    }
    return false;
  };
  std::stable_sort(order.begin(), order.end(), before);
  list.reorder(order);
}

}  // namespace morva
