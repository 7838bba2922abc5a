#include "list/sort.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>
#include <vector>

#include "list/expression_words.h"
#include "list/tree_order.h"

namespace morva {

namespace {

bool isNameKey(SortKey key) {
  return fieldOf(key) == SortField::name;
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
  if (x.tree != nullptr || y.tree != nullptr) {
    // Entries of one directory of a tree: their names alone decide.
    if (x.tree == y.tree) {
      const std::strong_ordering order = IString::compareBytes(x.pieces.back(), y.pieces.back());
      return order < 0 ? -1 : order > 0 ? 1 : 0;
    }
    std::string spelledX;
    std::string spelledY;
    x.forEach([&](std::string_view piece) { spelledX.append(piece); });
    y.forEach([&](std::string_view piece) { spelledY.append(piece); });
    const std::strong_ordering order = IString::compareBytes(spelledX, spelledY);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
  }
  // Entries of one directory share its text: then their names alone decide.
  if (std::equal(x.pieces.begin(), x.pieces.end() - 1, y.pieces.begin(),
                 [](std::string_view p, std::string_view q) {
                   return p.size() == q.size() && (p.empty() || p.data() == q.data());
                 })) {
    const std::strong_ordering order = IString::compareBytes(x.pieces.back(), y.pieces.back());
    return order < 0 ? -1 : order > 0 ? 1 : 0;
  }
  return compareSpelled(x, y);
}

// The value of one key as an unsigned number that orders ascending: stamps are
// shifted out of their sign, descending keys are complemented.
std::uint64_t keyWord(SortKey key, const FileEntry& entry, std::uint32_t nameRank) {
  std::uint64_t word = 0;
  const SortField field = fieldOf(key);
  if (field == SortField::name) {
    word = nameRank;
  } else if (field == SortField::size) {
    word = entry.size();
  } else {
    // The true stamps: a file of 1975 comes before one of 1979.
    const Stamp stamp = entry.trueStamp(field == SortField::lastWrite    ? StampOf::lastWrite
                                        : field == SortField::lastAccess ? StampOf::lastAccess
                                                                         : StampOf::creation);
    word = static_cast<std::uint64_t>(stamp.order()) ^ (std::uint64_t{1} << 63);
  }
  return isDescending(key) ? ~word : word;
}

// Sorts by keys (primary first) on values taken once per entry: the numbers of the
// K keys before a name key, then the name, when the last key is one, by its rank
// or, where no ranks are known, by the bytes of the full names; and the entry's
// index last, so that an unstable sort needing no second buffer gives the order of
// a stable one.
template <std::size_t K>
std::vector<std::uint32_t> orderByWords(const FileList& list, const std::vector<SortKey>& keys,
                                        std::vector<std::uint32_t> ranks) {
  struct Item {
    std::array<std::uint64_t, K> words;
    std::uint32_t rank;
    std::uint32_t index;
  };
  const bool nameLast = isNameKey(keys.back());
  const bool descending = isDescending(keys.back());
  const bool compareNames = nameLast && ranks.empty();
  if constexpr (K == 1) {
    if (!compareNames) {
      // The number, the rank and the index, in that order, are one 128-bit key:
      // the comparisons of a million entries are then plain integer ones.
      __extension__ using Key = unsigned __int128;
      std::vector<Key> packed(list.size());
      std::uint32_t at = 0;
      for (const FileEntry& entry : list) {
        const std::uint32_t rank = !nameLast ? 0 : descending ? ~ranks[at] : ranks[at];
        packed[at] = Key{keyWord(keys[0], entry, 0)} << 64 | Key{rank} << 32 | at;
        ++at;
      }
      ranks = {};
      std::sort(packed.begin(), packed.end());
      std::vector<std::uint32_t> order(packed.size());
      for (std::size_t i = 0; i < packed.size(); ++i)
        order[i] = static_cast<std::uint32_t>(packed[i]);
      return order;
    }
  }
  std::vector<Item> items(list.size());
  std::uint32_t index = 0;
  for (const FileEntry& entry : list) {
    Item& item = items[index];
    for (std::size_t k = 0; k < K; ++k)
      item.words[k] = keyWord(keys[k], entry, 0);
    item.rank = !nameLast || compareNames ? 0 : descending ? ~ranks[index] : ranks[index];
    item.index = index;
    ++index;
  }
  ranks = {};
  std::sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
    for (std::size_t k = 0; k < K; ++k) {
      if (a.words[k] != b.words[k]) return a.words[k] < b.words[k];
    }
    if (a.rank != b.rank) return a.rank < b.rank;
    if (compareNames) {
      if (const int r = compareFullNames(list.at(a.index + 1), list.at(b.index + 1))) {
        return descending ? r > 0 : r < 0;
      }
    }
    return a.index < b.index;
  });
  std::vector<std::uint32_t> order(items.size());
  for (std::size_t i = 0; i < items.size(); ++i)
    order[i] = items[i].index;
  return order;
}

// Any number of keys, full names compared as bytes where no ranks are known.
std::vector<std::uint32_t> orderByComparison(const FileList& list, const std::vector<SortKey>& keys,
                                             const std::vector<std::uint32_t>& ranks) {
  std::vector<std::uint32_t> order(list.size());
  std::iota(order.begin(), order.end(), 0u);
  auto compare = [&](SortKey key, std::uint32_t a, std::uint32_t b) {
    const FileEntry& x = list.at(a + 1);
    const FileEntry& y = list.at(b + 1);
    if (isNameKey(key) && ranks.empty()) {
      const int r = compareFullNames(x, y);
      return isDescending(key) ? -r : r;
    }
    const std::uint64_t wa = keyWord(key, x, ranks.empty() ? 0 : ranks[a]);
    const std::uint64_t wb = keyWord(key, y, ranks.empty() ? 0 : ranks[b]);
    return (wa > wb) - (wa < wb);
  };
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    for (SortKey key : keys) {
      if (const int r = compare(key, a, b)) return r < 0;
    }
    return false;
  });
  return order;
}

}  // namespace

void sort(FileList& list, SortKey key) {
  sortInTurn(list, std::span<const SortKey>(&key, 1));
}

std::vector<SortKey> decidingKeys(std::span<const SortKey> keys, bool uniqueNames) {
  // The last key applied is the primary order, the one before it breaks its ties,
  // and so on. A field met again never decides: entries it would order are equal
  // in it already. So there are at most five keys, four numbers and the name.
  std::vector<SortKey> primaryFirst;
  for (auto key = keys.rbegin(); key != keys.rend(); ++key) {
    if (!isKnown(*key)) continue;
    if (std::none_of(primaryFirst.begin(), primaryFirst.end(),
                     [&](SortKey seen) { return fieldOf(seen) == fieldOf(*key); })) {
      primaryFirst.push_back(*key);
    }
  }
  if (uniqueNames) {
    const auto firstName = std::find_if(primaryFirst.begin(), primaryFirst.end(), isNameKey);
    if (firstName != primaryFirst.end()) primaryFirst.erase(firstName + 1, primaryFirst.end());
  }
  return primaryFirst;
}

std::uint64_t sortWord(SortKey key, const FileEntry& entry) {
  return keyWord(key, entry, 0);
}

void sortInTurn(FileList& list, std::span<const SortKey> keys) {
  if (list.size() < 2) return;
  // The order before sorting breaks the ties that the keys leave.
  std::vector<SortKey> primaryFirst = decidingKeys(keys, false);
  if (primaryFirst.empty()) return;
  std::vector<std::uint32_t> ranks;
  const auto firstName = std::find_if(primaryFirst.begin(), primaryFirst.end(), isNameKey);
  if (firstName != primaryFirst.end()) {
    ranks = nameRanks(list);
    // Full names are unique: keys after a name key never decide.
    if (!ranks.empty()) primaryFirst.erase(firstName + 1, primaryFirst.end());
  }
  std::vector<std::uint32_t> order;
  const bool byName = firstName != primaryFirst.end();
  const bool nameLast = byName && firstName + 1 == primaryFirst.end();
  const std::size_t numbers = primaryFirst.size() - (nameLast ? 1 : 0);
  if (byName && !nameLast) {
    // Names that need not be unique, with keys after them: compare entry by entry.
    order = orderByComparison(list, primaryFirst, ranks);
  } else if (nameLast && numbers == 0 && !ranks.empty()) {
    // The ranks are the positions themselves.
    order.resize(ranks.size());
    const bool descending = isDescending(primaryFirst.front());
    for (std::uint32_t i = 0; i < ranks.size(); ++i) {
      order[descending ? ranks.size() - 1 - ranks[i] : ranks[i]] = i;
    }
  } else if (numbers == 0) {
    order = orderByWords<0>(list, primaryFirst, std::move(ranks));
  } else if (numbers == 1) {
    order = orderByWords<1>(list, primaryFirst, std::move(ranks));
  } else if (numbers == 2) {
    order = orderByWords<2>(list, primaryFirst, std::move(ranks));
  } else if (numbers == 3) {
    order = orderByWords<3>(list, primaryFirst, std::move(ranks));
  } else {
    order = orderByWords<4>(list, primaryFirst, std::move(ranks));
  }
  list.reorder(order);
}

std::vector<SortKey> sortKeysOf(const IString& expression) {
  const std::vector<IString> words = expressionWords(expression);
  std::vector<SortKey> keys;
  for (auto word = words.rbegin(); word != words.rend(); ++word) {
    if (const SortKey key = sortKeyOfWord(word->view()); key != SortKey::none) keys.push_back(key);
  }
  return keys;
}

}  // namespace morva
