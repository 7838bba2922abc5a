/*
 * Builds, reads and frees the pooled block behind a CompactText. The block holds one length byte,
 * followed for long texts by a four-byte length, then the bytes with no terminator. The
 * constructor chooses the layout, and view and longView read it back. release recomputes the block
 * size from the stored length, so the pool gets back the size that was allocated.
 */
#include "values/compact_text.h"

#include <cstdint>
#include <cstring>
#include <utility>

#include "values/text_pool.h"

namespace morva {

std::size_t CompactText::blockSize(std::size_t length) {
  // For example, 19 bytes need 20 and 300 bytes need 1 + 4 + 300 = 305.
  return length < kLongLength ? 1 + length : 1 + sizeof(std::uint32_t) + length;
}

CompactText::CompactText(std::string_view text) {
  if (text.empty()) return;
  block_ = static_cast<unsigned char*>(textpool::allocate(blockSize(text.size())));
  unsigned char* bytes = block_ + 1;
  if (text.size() < kLongLength) {
    block_[0] = static_cast<unsigned char>(text.size());
  } else {
    block_[0] = kLongLength;
    const auto length = static_cast<std::uint32_t>(text.size());
    std::memcpy(bytes, &length, sizeof length);
    bytes += sizeof length;
  }
  std::memcpy(bytes, text.data(), text.size());
}

CompactText& CompactText::operator=(const CompactText& other) {
  // Builds the copy in a temporary and moves it in, so the old block is freed by the temporary's
  // destructor.
  if (this != &other) *this = CompactText(other.view());
  return *this;
}

CompactText& CompactText::operator=(CompactText&& other) noexcept {
  // A swap, so the old block goes to other and is freed when other is destroyed.
  std::swap(block_, other.block_);
  return *this;
}

CompactText::~CompactText() {
  release();
}

void CompactText::release() {
  if (block_ == nullptr) return;
  textpool::release(block_, blockSize(view().size()));
  block_ = nullptr;
}

std::string_view CompactText::longView() const {
  std::uint32_t length = 0;
  std::memcpy(&length, block_ + 1, sizeof length);
  return {reinterpret_cast<const char*>(block_ + 1 + sizeof length), length};
}

}  // namespace morva
