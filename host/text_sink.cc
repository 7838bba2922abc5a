/*
 * Writes whole lines through a sink's write(): line() in one write, repeatLine() in blocks of
 * about 64 KiB.
 */
#include "host/text_sink.h"

#include <algorithm>

namespace morva {

void TextSink::line(std::string_view text) {
  std::string whole;
  whole.reserve(text.size() + 1);
  whole.append(text);
  whole.push_back('\n');
  write(whole);
}

void TextSink::repeatLine(std::string_view text, std::size_t count) {
  constexpr std::size_t kChunk = 64 * 1024;
  // Text of 9 bytes gives 65536/10 = 6553 lines a write; text longer than the chunk, one.
  const std::size_t perWrite = std::max<std::size_t>(1, kChunk / (text.size() + 1));
  std::string block;
  while (count > 0) {
    const std::size_t now = std::min(count, perWrite);
    block.clear();
    for (std::size_t i = 0; i < now; ++i) {
      block.append(text);
      block.push_back('\n');
    }
    write(block);
    count -= now;
  }
}

}  // namespace morva
