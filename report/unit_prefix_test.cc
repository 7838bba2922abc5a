#include "report/unit_prefix.h"

#include <gtest/gtest.h>

#include <random>

namespace morva {
namespace {

TEST(UnitPrefixTest, SizeColumnTable) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {0, "0"},
      {99999, "99999"},
      {100000, "100k"},
      {100001, "100.0k"},
      {123456, "123.4k"},
      {999999, "999.9k"},
      {1000000, "1M"},
      {1048576, "1.048M"},
      {1050000, "1.05M"},
      {123456789, "123.4M"},
      {1000000000, "1G"},
      {1073741824, "1.073G"},
      {4294967295, "4.294G"},
      {2199023255552, "2.199T"},
      {999999999999999, "999.9T"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(unitPrefixText({c.value, 5}, 1), c.text) << c.value;
    EXPECT_EQ(sizeText(static_cast<std::uint64_t>(c.value)), c.text) << c.value;
  }
}

// From 10^15 on the column goes on with P and E, cut as T is; the general
// conversion, whose table ends at T, would show 1000T or 1e+15 there.
TEST(UnitPrefixTest, SizeColumnBeyondTera) {
  struct Case {
    std::uint64_t size;
    const char* text;
  };
  const Case cases[] = {
      {1000000000000000, "1P"},
      {1000000000000001, "1.000P"},
      {1234567890123456, "1.234P"},
      {999999999999999999, "999.9P"},  // a double would round it up to 1E
      {1000000000000000000, "1E"},
      {4611686018427387904, "4.611E"},  // 2^62, a sparse file's size
      {9223372036854775807, "9.223E"},
      {18446744073709551615u, "18.44E"},  // 2^64 - 1
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sizeText(c.size), c.text) << c.size;
  }
}

TEST(UnitPrefixTest, SelectorZeroAdmitsEveryRow) {
  EXPECT_EQ(unitPrefixText({123456, 5}, 0), "123.4k");
  EXPECT_EQ(unitPrefixText({150, 2}, 0), "1.h");  // hecto, never chosen with selector 1
  EXPECT_EQ(unitPrefixText({150, 2}, 1), "15");   // the unit row: cut to the width
  EXPECT_EQ(unitPrefixText({0.5, 2}, 0), "5d");
  EXPECT_EQ(unitPrefixText({0.5, 2}, 1), "50m");          // milli, cut: 500 becomes 50
  EXPECT_EQ(unitPrefixText({-123456, 5}, 1), "-123456");  // no row fits: shown plainly
}

// Below 10^15 the column's integer path must give exactly what the floating-point
// path gives.
TEST(UnitPrefixTest, SizeTextAgreesWithTheGeneralConversion) {
  std::mt19937_64 random(42);
  std::vector<std::uint64_t> sizes = {4294967296, 4294967297, 999999999999999};
  for (std::uint64_t p = 1; p < 1000000000000000ull; p *= 10) {
    for (std::uint64_t near : {p - 1, p, p + 1})
      sizes.push_back(near);
  }
  for (int i = 0; i < 200000; ++i) {
    const int bits = static_cast<int>(random() % 49) + 1;  // below 2^49 < 10^15
    sizes.push_back(random() >> (64 - bits));
  }
  for (std::uint64_t size : sizes) {
    ASSERT_EQ(sizeText(size), unitPrefixText({static_cast<double>(size), 5}, 1)) << size;
  }
}

}  // namespace
}  // namespace morva
