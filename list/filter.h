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
#include <vector>

#include "host/text_sink.h"
#include "list/file_list.h"
#include "values/istring.h"

namespace morva {

// Applies expression (already in capitals) to list. A field or operator word it
// does not know writes its error line to errors once for every entry the list
// holds at that moment, and removes nothing. Gives the number of error lines.
std::size_t filter(FileList& list, const IString& expression, TextSink& errors);

// The same for a list that comes in parts: each part filtered as it comes, the
// error lines for all of them written at the end, as many as filter() would
// write for the whole.
class Filter {
 public:
  explicit Filter(const IString& expression);
  // Removes the entries of list (all held in memory) that the expression removes.
  void apply(FileList& list);
  // Writes the error lines of the parts applied so far; gives their number.
  std::size_t writeErrors(TextSink& errors) const;

 private:
  struct Comparison {
    IString field;
    IString op;
    IString data;
    // Entries that reached a comparison with a word it does not know.
    std::size_t reached = 0;
  };
  std::vector<Comparison> comparisons_;
};

// The data word of a size comparison as a number: digits after an optional sign,
// read as strtoull reads them (out of range gives the largest value; a "-" negates
// modulo 2^64).
std::uint64_t filterNumber(const IString& word);

}  // namespace morva

#endif  // MORVA_LIST_FILTER_H_
