#include "values/text_pool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/support/sanitizer.h"

namespace morva::textpool {
namespace {

TEST(TextPoolTest, BlocksOfAClassAreReusedAndLargeOnesComeFromTheSystem) {
  EXPECT_EQ(roundedSize(1), 8u);
  EXPECT_EQ(roundedSize(8), 8u);
  EXPECT_EQ(roundedSize(9), 16u);
  EXPECT_EQ(roundedSize(256), 256u);
  EXPECT_EQ(roundedSize(257), 257u);
  // Blocks of one class, carved one after the other, hold their bytes apart.
  std::vector<char*> blocks;
  for (int i = 0; i < 1000; ++i) {
    blocks.push_back(static_cast<char*>(allocate(24)));
    std::memset(blocks.back(), i % 251, 24);
  }
  for (int i = 0; i < 1000; ++i) {
    ASSERT_EQ(blocks[i][0], static_cast<char>(i % 251));
    ASSERT_EQ(blocks[i][23], static_cast<char>(i % 251));
  }
  // A released block is the next one of its class handed out.
  char* last = blocks.back();
  release(last, 24);
  EXPECT_EQ(allocate(20), last);
  for (char* block : blocks)
    release(block, 24);
  void* large = allocate(1000);
  std::memset(large, 1, 1000);
  release(large, 1000);
}

TEST(TextPoolDeathTest, AReleasedBlockCannotBeUsedUnderAddressSanitizer) {
  if (!testing::kAddressSanitizer) GTEST_SKIP() << "only AddressSanitizer sees poisoned memory";
  char* block = static_cast<char*>(allocate(40));
  block[0] = 'x';
  release(block, 40);
  EXPECT_DEATH(
      {
        volatile char* stale = block;
        stale[0] = 'y';
      },
      "use-after-poison");
}

}  // namespace
}  // namespace morva::textpool
