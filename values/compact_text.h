// CompactText holds one short text that a record owns alone, such as the name of
// a file of a listing of a million: one pointer to a pooled block that holds the
// length and the bytes and nothing else. An IString pays a header of three words
// for sharing and growing, which a name never does; here a name of 19 bytes costs
// 24 bytes of block and the pointer. A copy copies the bytes.
//
// Blocks come from the text pool (text_pool.h), so a CompactText, like an IString,
// belongs to one thread.
#ifndef MORVA_VALUES_COMPACT_TEXT_H_
#define MORVA_VALUES_COMPACT_TEXT_H_

#include <cstddef>
#include <string_view>

namespace morva {

class CompactText {
 public:
  CompactText() noexcept = default;
  explicit CompactText(std::string_view text);
  CompactText(const CompactText& other) : CompactText(other.view()) {}
  CompactText(CompactText&& other) noexcept : block_(other.block_) { other.block_ = nullptr; }
  CompactText& operator=(const CompactText& other);
  CompactText& operator=(CompactText&& other) noexcept;
  ~CompactText();

  std::string_view view() const {
    if (block_ == nullptr) return {};
    if (block_[0] < kLongLength) return {reinterpret_cast<const char*>(block_ + 1), block_[0]};
    return longView();
  }
  bool empty() const { return block_ == nullptr; }
  // The first byte, for a prefetch; valid while the text is unchanged.
  const void* address() const { return block_; }

 private:
  // A length below 255 is one byte; a longer one is 255 and four bytes after it.
  static constexpr unsigned char kLongLength = 255;
  static std::size_t blockSize(std::size_t length);
  std::string_view longView() const;
  void release();

  unsigned char* block_ = nullptr;  // none for the empty text
};

}  // namespace morva

#endif  // MORVA_VALUES_COMPACT_TEXT_H_
