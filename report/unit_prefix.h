// Numbers as short texts for columns of fixed width: a number whose plain text fits
// the width is shown as it is; a wider one is divided by a decimal factor (a
// thousand, a million, ...), cut to the width and followed by the prefix's symbol:
// 123456 becomes 123.4k, 4294967295 becomes 4.294G. Digits beyond the width are
// dropped, never rounded.
#ifndef MORVA_REPORT_UNIT_PREFIX_H_
#define MORVA_REPORT_UNIT_PREFIX_H_

#include <array>
#include <cstdint>

#include "values/istring.h"

namespace morva {

struct NumberField {
  double value;
  std::int32_t width;  // characters for the number, not counting a symbol
};

struct UnitPrefix {
  const char* word;
  const char* symbol;
  std::int32_t exponent;     // the factor is 10 to this power
  std::int32_t engineering;  // 1 where exponent is a multiple of three
};

// Largest factor first; row 7 is the unit itself.
extern const std::array<UnitPrefix, 14> unitPrefixes;

// A row takes part only when its engineering flag is at least selector. A number
// that is too wide yet smaller than every eligible factor is shown plainly.
IString unitPrefixText(const NumberField& field, std::int32_t selector);

// The listing's size column: unitPrefixText of size with width 5 and selector 1,
// without going through floating point. Below 10^15 the two agree; from there on
// the column goes on by the same rule with the prefixes P (10^15) and E (10^18),
// so that every 64-bit size is shown truly: 1P, 1.234P, 4.611E, 18.44E.
IString sizeText(std::uint64_t size);
// The same, written at out (at most 24 bytes); gives its end.
char* writeSizeText(char* out, std::uint64_t size);

}  // namespace morva

#endif  // MORVA_REPORT_UNIT_PREFIX_H_
