/*
 * Checks that CompactText keeps the bytes of each length exactly, the empty text included. It also
 * checks that copying, moving and assigning leave the source text unchanged.
 */
#include "values/compact_text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace morva {
namespace {

// Lengths on both sides of the one-byte length, and past the pool's largest block.
TEST(CompactTextTest, KeepsEveryLengthAndCopiesApart) {
  for (const std::size_t length : {0u, 1u, 19u, 254u, 255u, 256u, 300u, 70000u}) {
    SCOPED_TRACE(length);
    std::string bytes(length, 'x');
    for (std::size_t i = 0; i < length; ++i)
      bytes[i] = static_cast<char>(i % 256);
    const CompactText text(bytes);
    EXPECT_EQ(text.view(), bytes);
    EXPECT_EQ(text.empty(), length == 0);

    CompactText copy = text;
    CompactText moved = std::move(copy);
    EXPECT_EQ(moved.view(), bytes);
    CompactText assigned(std::string_view("other"));
    assigned = text;
    EXPECT_EQ(assigned.view(), bytes);
    assigned = CompactText(std::string_view("short"));
    EXPECT_EQ(assigned.view(), "short");
    EXPECT_EQ(text.view(), bytes);
  }
}

}  // namespace
}  // namespace morva
