#include "host/text_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "host/host_path.h"
#include "tests/support/run_morva.h"
#include "tests/support/test_tree.h"

namespace morva {
namespace {

using testing::crlf;

// Texts around the size of the buffer, so that every way through the writer is
// taken: copied into the buffer, passed on when full, written at once when larger
// than the buffer itself; line ends at the edges included.
TEST(TextWriterTest, EveryLineEndLeavesAsCrLfWhateverTheSizeOfTheWrites) {
  testing::TempTree tree;
  const std::string path = tree.at("out.txt");
  std::string expected;
  {
    TextFile file(programNameOf(path), {});
    ASSERT_TRUE(file.status().ok());
    for (const std::size_t size : {0u, 1u, 65535u, 65536u, 65537u, 200000u, 3u}) {
      for (const char* end : {"", "\n"}) {
        std::string text(size, static_cast<char>('a' + size % 26));
        if (size > 2) text[size / 2] = '\n';
        text += end;
        file.write(text);
        expected += text;
      }
    }
    EXPECT_TRUE(file.close().ok());
  }
  EXPECT_EQ(tree.content("out.txt"), crlf(expected));
}

TEST(TextWriterTest, AFailureIsKeptAndWhatFollowsDropped) {
  TextFile full(IString("\\dev\\full"), {});
  ASSERT_TRUE(full.status().ok());
  full.write(std::string(100000, 'x'));
  full.write("more\n");
  const Status status = full.close();
  EXPECT_EQ(status.code(), ERROR_DISK_FULL);
  EXPECT_EQ(status.reason(), "No space left on device");
}

}  // namespace
}  // namespace morva
