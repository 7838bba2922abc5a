// The sort keys under short names, by the words of a sort expression ("d" for a
// trailing "-"), so that tables of keys read like the expressions they stand for.
#ifndef MORVA_TESTS_SUPPORT_SORT_KEYS_H_
#define MORVA_TESTS_SUPPORT_SORT_KEYS_H_

#include "list/sort_key.h"

namespace morva::testing::keys {

inline constexpr SortKey N = SortKey::nameAscending, Nd = SortKey::nameDescending,
                         S = SortKey::sizeAscending, Sd = SortKey::sizeDescending,
                         LW = SortKey::lastWriteAscending, LWd = SortKey::lastWriteDescending,
                         LA = SortKey::lastAccessAscending, LAd = SortKey::lastAccessDescending,
                         C = SortKey::creationAscending, Cd = SortKey::creationDescending;

}  // namespace morva::testing::keys

#endif  // MORVA_TESTS_SUPPORT_SORT_KEYS_H_
