/*
 * Tests ChunkedVector with chunks of only two to four slots, so that a few elements already span
 * several chunks. The string test checks that growth leaves stored elements at their addresses and
 * that iteration runs in order across chunk boundaries. The Counted tests track a live count to
 * confirm that truncate, copy, move and assignment construct and destroy each element exactly
 * once. They also check that a copy which throws leaves the size unchanged.
 */
#include "values/chunked_vector.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace morva {
namespace {

// Counts the values alive, so that a test sees each made one destroyed once.
struct Counted {
  explicit Counted(int v, int* alive) : value(v), alive(alive) { ++*alive; }
  Counted(const Counted& other) : value(other.value), alive(other.alive) {
    // A negative value makes every copy throw, which lets a test make push_back fail partway
    // through.
    if (value < 0) throw std::runtime_error("refused");
    ++*alive;
  }
  Counted& operator=(const Counted&) = default;
  ~Counted() { --*alive; }
  int value;
  int* alive;
};

TEST(ChunkedVectorTest, AppendsAcrossChunksWithoutMovingWhatIsStored) {
  // With chunks of 4, the eleven strings fill two chunks and part of a third.
  ChunkedVector<std::string, 4> values;
  values.push_back("first");
  const std::string* first = &values[0];
  for (int i = 1; i < 11; ++i)
    values.push_back(std::to_string(i));
  EXPECT_EQ(values.size(), 11u);
  EXPECT_EQ(first, &values[0]);
  EXPECT_EQ(values[10], "10");
  std::string joined;
  for (const std::string& value : values)
    joined += value + ",";
  EXPECT_EQ(joined, "first,1,2,3,4,5,6,7,8,9,10,");
}

TEST(ChunkedVectorTest, EveryValueIsDestroyedOnceByTruncateCopyAndMove) {
  int alive = 0;
  {
    ChunkedVector<Counted, 3> values;
    for (int i = 0; i < 10; ++i)
      values.emplace_back(i, &alive);
    EXPECT_EQ(alive, 10);
    // Destroys the six elements from index 4 on and keeps (4 + 3 - 1) / 3 = 2 chunks.
    values.truncate(4);
    EXPECT_EQ(alive, 4);
    EXPECT_EQ(values.size(), 4u);
    ChunkedVector<Counted, 3> copy(values);
    EXPECT_EQ(alive, 8);
    ChunkedVector<Counted, 3> moved(std::move(copy));
    EXPECT_EQ(alive, 8);
    EXPECT_EQ(moved[3].value, 3);
    // Assignment takes its argument by value: the four copies are made first, then swapped in, and
    // the old four are destroyed with the argument, so the count ends at 8.
    values = moved;
    EXPECT_EQ(alive, 8);
  }
  EXPECT_EQ(alive, 0);
}

// A value whose construction throws leaves the sequence as it was.
TEST(ChunkedVectorTest, AValueThatCannotBeMadeLeavesTheSequenceAsItWas) {
  int alive = 0;
  {
    ChunkedVector<Counted, 2> values;
    values.emplace_back(1, &alive);
    values.emplace_back(2, &alive);
    const Counted refused(-1, &alive);
    // Both slots of the only chunk are full, so a second chunk is added before the copy throws;
    // the size stays 2 and the next emplace_back places its value in that chunk.
    EXPECT_THROW(values.push_back(refused), std::runtime_error);
    EXPECT_EQ(values.size(), 2u);
    values.emplace_back(3, &alive);
    EXPECT_EQ(values[2].value, 3);
  }
  EXPECT_EQ(alive, 0);
}

}  // namespace
}  // namespace morva
