// The filter on any expression, over a small list.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_entries.h"
#include "list/filter.h"

using morva::FileList;
using morva::IString;
using morva::StringSink;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FileList list;
  // Sizes around 1000, at 2 to the power 32 and at the largest value reach the limits of size
  // comparisons.
  const std::uint64_t sizes[] = {0, 1, 999, 1000, 1001, 4294967296, UINT64_MAX};
  for (int i = 0; i < 7; ++i) {
    const char name[] = {static_cast<char>('a' + i), '\0'};
    // The names run from "a" to "g", so the list starts in strictly increasing name order.
    list.append(morva::fuzzing::entryOf(
        ".", name, sizes[i], static_cast<std::uint16_t>(8815 + 600 * i),
        static_cast<std::uint16_t>(33 + 1000 * i), static_cast<std::uint16_t>(65439 - 700 * i),
        static_cast<std::uint16_t>(28093 + i)));
  }
  IString expression(reinterpret_cast<const char*>(data), size);
  expression.toUpper();
  StringSink errors;
  // Every error reported must add exactly one line to the sink.
  const std::size_t reported = morva::filter(list, expression, errors);
  std::size_t lines = 0;
  for (char c : errors.text())
    lines += c == '\n';
  FUZZ_CHECK(lines == reported);
  FUZZ_CHECK(list.size() <= 7);
  // What is left keeps its order.
  for (std::size_t p = 2; p <= list.size(); ++p) {
    FUZZ_CHECK(list.at(p - 1).name() < list.at(p).name());
  }
  return 0;
}
