// The filter removes from a list every entry for which one comparison of the
// expression holds. The expression is read three words at a time ("." "," ";"
// count as blanks): a field, an operator and a data word. S compares the size in
// bytes as a number (GT, LT, EQ); C, LA and LW compare the creation, last-access
// and last-write stamp keys (YYYYMMDDHHMMSS) as texts with the data word (GT, LT).
// Words left over are ignored.
#ifndef MORVA_LIST_FILTER_H_
#define MORVA_LIST_FILTER_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/text_sink.h"
#include "list/file_list.h"
#include "values/istring.h"

namespace morva {

// Applies expression (already in capitals) to list. A field or operator word it
// does not know writes its error line to errors once for every entry the list
// holds at that moment, and removes nothing. Gives the number of error lines.
std::size_t filter(FileList& list, const IString& expression, TextSink& errors);

// The data word of a size comparison as a number: digits after an optional sign,
// read as strtoull reads them (out of range gives the largest value; a "-" negates
// modulo 2^64).
std::uint64_t filterNumber(const IString& word);

}  // namespace morva

#endif  // MORVA_LIST_FILTER_H_
