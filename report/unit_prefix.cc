#include "report/unit_prefix.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace morva {

const std::array<UnitPrefix, 14> unitPrefixes = {{
    {"tera", "T", 12, 1},
    {"giga", "G", 9, 1},
    {"mega", "M", 6, 1},
    {"kilo", "k", 3, 1},
    {"hecto", "h", 2, 0},
    {"deka", "da", 1, 0},
    {"", "", 0, 1},
    {"deci", "d", -1, 0},
    {"centi", "c", -2, 0},
    {"milli", "m", -3, 1},
    {"micro", "u", -6, 1},
    {"nano", "n", -9, 1},
    {"pico", "p", -12, 1},
    {"femto", "f", -15, 1},
}};

namespace {

double factorOf(const UnitPrefix& prefix) {
  // Written out so that each factor is the double nearest to its power of ten.
  static constexpr double kPowers[] = {
      1e-15, 1e-14, 1e-13, 1e-12, 1e-11, 1e-10, 1e-9, 1e-8, 1e-7, 1e-6, 1e-5, 1e-4, 1e-3, 1e-2,
      1e-1,  1e0,   1e1,   1e2,   1e3,   1e4,   1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11, 1e12};
  return kPowers[prefix.exponent + 15];
}

}  // namespace

IString unitPrefixText(const NumberField& field, std::int32_t selector) {
  const IString plain = IString::fromDouble(field.value);
  const auto width = static_cast<std::size_t>(field.width < 0 ? 0 : field.width);
  if (plain.length() <= width) return plain;
  for (const UnitPrefix& prefix : unitPrefixes) {
    if (prefix.engineering < selector) continue;
    const double factor = factorOf(prefix);
    if (factor > field.value) continue;
    return IString::fromDouble(field.value / factor).padRight(width).trim() + prefix.symbol;
  }
  return plain;
}

char* writeSizeText(char* out, std::uint64_t size) {
  // A size and each of its quotients by a power of ten are its own digits with a
  // point put in: cut to the width and the trailing zeros of the fraction taken
  // off, they are what the general conversion shows below 10^15, where each has at
  // most 15 significant digits. From 10^15 on, where a double no longer holds every
  // size, the column goes on by the same rule with P and E.
  char digits[20];
  const std::size_t count =
      static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, size).ptr - digits);
  if (count <= 5) {
    std::memcpy(out, digits, count);
    return out + count;
  }
  // 100000 and above: the largest of kilo to exa not above the size.
  const std::size_t exponent = (count - 1) / 3 * 3;
  const char symbol = "kMGTPE"[exponent / 3 - 1];
  const std::size_t whole = count - exponent;
  std::size_t fraction = exponent;
  while (fraction > 0 && digits[whole + fraction - 1] == '0')
    --fraction;
  // At most five characters of "whole.fraction"; whole has one to three digits.
  std::size_t length = whole;
  std::memcpy(out, digits, whole);
  if (fraction > 0 && whole < 5) {
    out[length++] = '.';
    const std::size_t shown = std::min(fraction, 5 - length);
    std::memcpy(out + length, digits + whole, shown);
    length += shown;
  }
  out[length++] = symbol;
  return out + length;
}

IString sizeText(std::uint64_t size) {
  char text[32];
  return IString(text, static_cast<std::size_t>(writeSizeText(text, size) - text));
}

}  // namespace morva
