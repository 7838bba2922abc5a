// Number texts: the size column agrees with the general conversion below 10^15
// and is at most six characters for every size; the general conversion takes any
// number, width and selector.
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/fuzz_check.h"
#include "report/unit_prefix.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::uint64_t number = 0;
  std::memcpy(&number, data, size < 8 ? size : 8);
  const morva::IString column = morva::sizeText(number);
  if (number < 1000000000000000ull) {
    FUZZ_CHECK(column == morva::unitPrefixText({static_cast<double>(number), 5}, 1));
  }
  FUZZ_CHECK(column.length() <= 6);
  // Cut, never rounded: the column's digits begin the number's.
  std::string shown;
  for (char c : column.view()) {
    if (c >= '0' && c <= '9') shown.push_back(c);
  }
  FUZZ_CHECK(std::to_string(number).starts_with(shown));
  if (size >= 18) {
    double value = 0;
    std::memcpy(&value, data + 8, 8);
    const int width = static_cast<std::int8_t>(data[16]) % 40;
    const int selector = static_cast<std::int8_t>(data[17]) % 3;
    const morva::IString text = morva::unitPrefixText({value, width}, selector);
    FUZZ_CHECK(text.length() <= static_cast<std::size_t>(width < 0 ? 0 : width) + 2 ||
               text == morva::IString::fromDouble(value));
  }
  return 0;
}
