/*
 * Implements IString on a pooled block that holds a Rep header (reference count, length and
 * capacity), then the bytes and a terminating zero. Copies only adjust the count. Every change
 * first calls makeUnique, which gives this text its own block of enough capacity, and release
 * frees a block when its last holder lets go. allocate records whatever the pool's rounding adds
 * as capacity, so the size handed back on release, header plus capacity plus one, matches the
 * allocation. Positions count from 1, 0 acts as 1, and 0 means not found.
 */
#include "values/istring.h"

#include "values/text_pool.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <ostream>
#include <stdexcept>

namespace morva {

namespace {

// Length and capacity live in 32-bit fields of Rep, so no text may grow past this.
constexpr std::size_t kMaxLength = std::numeric_limits<std::uint32_t>::max() - 1;

void checkLength(std::size_t n) {
  if (n > kMaxLength) throw std::length_error("IString longer than 4 GiB");
}

}  // namespace

IString::Rep* IString::allocate(std::size_t capacity) {
  checkLength(capacity);
  // Whatever the rounding of the block adds is capacity too.
  const std::size_t size = textpool::roundedSize(sizeof(Rep) + capacity + 1);
  Rep* rep = static_cast<Rep*>(textpool::allocate(size));
  rep->refs = 1;
  rep->length = 0;
  // Assuming a 12-byte header, a request of 18 bytes that the pool rounds to 24 gives a capacity
  // of 11.
  rep->capacity = static_cast<std::uint32_t>(size - sizeof(Rep) - 1);
  rep->bytes()[0] = '\0';
  return rep;
}

void IString::release(Rep* rep) {
  if (rep != nullptr && --rep->refs == 0) {
    textpool::release(rep, sizeof(Rep) + rep->capacity + 1);
  }
}

IString::IString(const char* text) : IString(text, text ? std::strlen(text) : 0) {}

IString::IString(char c) : IString(&c, 1) {}

IString::IString(const char* bytes, std::size_t count) {
  // The empty text keeps no block, so rep_ stays null.
  if (count == 0) return;
  rep_ = allocate(count);
  std::memcpy(rep_->bytes(), bytes, count);
  setLength(count);
}

IString::IString(const IString& other) noexcept : rep_(other.rep_) {
  if (rep_) ++rep_->refs;
}

IString& IString::operator=(const IString& other) noexcept {
  // The count is raised before the old block is released, so self-assignment cannot free the block
  // it is about to keep.
  if (other.rep_) ++other.rep_->refs;
  release(rep_);
  rep_ = other.rep_;
  return *this;
}

// The self-move check keeps the block from being released while it is still held.
IString& IString::operator=(IString&& other) noexcept {
  if (this != &other) {
    release(rep_);
    rep_ = other.rep_;
    other.rep_ = nullptr;
  }
  return *this;
}

IString::~IString() {
  release(rep_);
}

void IString::makeUnique(std::size_t capacity) {
  // A block is reused only when it is not shared and already large enough.
  if (rep_ && rep_->refs == 1 && rep_->capacity >= capacity) return;
  checkLength(capacity);
  std::size_t grown = capacity;
  // Growth at least doubles the capacity, so repeated appends cost amortised linear time: a
  // capacity of 11 asked for 12 becomes 22. When the block is only shared, the requested size is
  // kept.
  if (rep_ && capacity > rep_->capacity)
    grown = std::max(capacity, 2 * std::size_t{rep_->capacity});
  Rep* fresh = allocate(std::min(grown, kMaxLength));
  std::size_t n = length();
  if (n) std::memcpy(fresh->bytes(), rep_->bytes(), n);
  fresh->length = static_cast<std::uint32_t>(n);
  fresh->bytes()[n] = '\0';
  // The old block is released only after its bytes are copied, because releasing it may free it.
  release(rep_);
  rep_ = fresh;
}

void IString::setLength(std::size_t n) {
  rep_->length = static_cast<std::uint32_t>(n);
  rep_->bytes()[n] = '\0';
}

IString IString::fromDouble(double value) {
  char buffer[64];
  int n = std::snprintf(buffer, sizeof buffer, "%.*g", 15, value);
  return IString(buffer, static_cast<std::size_t>(n));
}

IString IString::fromSigned(std::int64_t value) {
  char buffer[24];
  // 24 characters hold the 20 digits of the largest unsigned value, or a sign and 19 digits.
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return IString(buffer, static_cast<std::size_t>(result.ptr - buffer));
}

IString IString::fromUnsigned(std::uint64_t value) {
  char buffer[24];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return IString(buffer, static_cast<std::size_t>(result.ptr - buffer));
}

char& IString::at(std::size_t position) {
  if (position == 0) position = 1;
  std::size_t n = length();
  // The text is made unshared before writing, so its copies keep their value. "ab".at(5) adds
  // three blanks and returns the fifth one.
  makeUnique(std::max(position, n));
  if (position > n) {
    std::memset(mutableData() + n, ' ', position - n);
    setLength(position);
  }
  return mutableData()[position - 1];
}

char IString::at(std::size_t position) const {
  if (position == 0) position = 1;
  assert(position <= length());
  return data()[position - 1];
}

IString& IString::operator+=(const char* text) {
  return append(text ? std::string_view(text) : std::string_view());
}

IString& IString::append(std::string_view bytes) {
  if (bytes.empty()) return *this;
  std::size_t n = length();
  checkLength(n + bytes.size());
  // The bytes lie inside this text's own storage, which makeUnique may replace.
  if (rep_ && bytes.data() >= data() && bytes.data() < data() + n) {
    // Appending a piece of this text to itself: copy it out before the storage moves.
    std::string copy(bytes);
    // The copy has its own buffer, so the second call takes the ordinary path.
    return append(copy);
  }
  makeUnique(n + bytes.size());
  std::memcpy(mutableData() + n, bytes.data(), bytes.size());
  setLength(n + bytes.size());
  return *this;
}

std::size_t IString::find(char c, std::size_t start) const {
  if (start == 0) start = 1;
  std::size_t n = length();
  if (start > n) return 0;
  // memchr searches from index start - 1; "abcab".find('b', 3) starts at index 2 and returns 5.
  const void* hit = std::memchr(data() + start - 1, static_cast<unsigned char>(c), n - start + 1);
  return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - data()) + 1 : 0;
}

std::size_t IString::find(std::string_view text, std::size_t start) const {
  if (start == 0) start = 1;
  if (text.empty() || start > length()) return 0;
  std::size_t at = view().find(text, start - 1);
  return at == std::string_view::npos ? 0 : at + 1;
}

std::size_t IString::findLast(char c) const {
  std::size_t at = view().rfind(c);
  return at == std::string_view::npos ? 0 : at + 1;
}

IString IString::slice(std::size_t start) const {
  if (start == 0) start = 1;
  if (start > length()) return IString();
  // The whole text is returned as a shared copy, without allocating.
  if (start == 1) return *this;
  return IString(view().substr(start - 1));
}

IString IString::slice(std::size_t start, std::size_t count, char pad) const {
  if (start == 0) start = 1;
  if (count == 0) return IString();
  std::size_t n = length();
  if (start == 1 && count == n) return *this;
  IString result;
  result.rep_ = allocate(count);
  // have is the number of characters that exist from start; "hello".slice(4, 5, '*') copies 2 and
  // pads to "lo***".
  std::size_t have = start <= n ? std::min(count, n - start + 1) : 0;
  if (have) std::memcpy(result.mutableData(), data() + start - 1, have);
  std::memset(result.mutableData() + have, pad, count - have);
  result.setLength(count);
  return result;
}

IString& IString::replaceAll(std::string_view from, std::string_view to) {
  // With no occurrence, no new block is made and the storage stays shared.
  if (from.empty() || find(from) == 0) return *this;
  std::string_view text = view();
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  for (;;) {
    std::size_t hit = text.find(from, at);
    if (hit == std::string_view::npos) break;
    out.append(text, at, hit - at);
    out.append(to);
    // The search resumes after the replaced piece, so matches never overlap and inserted text is
    // never searched again: "aaa" with "aa" replaced by "b" gives "ba".
    at = hit + from.size();
  }
  out.append(text.substr(at));
  *this = IString(out);
  return *this;
}

IString& IString::replaceAll(char from, char to) {
  if (find(from) == 0) return *this;
  makeUnique(length());
  char* p = mutableData();
  std::replace(p, p + length(), from, to);
  return *this;
}

namespace {

// Calls visit(begin, end) for every word of text, in order, until it returns false.
template <typename Visit>
void forEachWord(std::string_view text, Visit visit) {
  std::size_t i = 0;
  std::size_t n = text.size();
  while (i < n) {
    while (i < n && IString::isWhiteSpace(text[i]))
      ++i;
    if (i == n) return;
    std::size_t begin = i;
    while (i < n && !IString::isWhiteSpace(text[i]))
      ++i;
    // visit receives a 0-based half-open range [begin, end).
    if (!visit(begin, i)) return;
  }
}

}  // namespace

std::size_t IString::wordCount() const {
  std::size_t count = 0;
  forEachWord(view(), [&](std::size_t, std::size_t) {
    ++count;
    return true;
  });
  return count;
}

IString IString::wordAt(std::size_t n) const {
  return wordsFrom(n == 0 ? 1 : n, 1);
}

IString IString::wordsFrom(std::size_t n, std::size_t count) const {
  if (n == 0) n = 1;
  if (count == 0) return IString();
  std::size_t index = 0;
  std::size_t first = 0;
  std::size_t last = 0;
  bool found = false;
  forEachWord(view(), [&](std::size_t begin, std::size_t end) {
    ++index;
    if (index == n) {
      first = begin;
      found = true;
    }
    if (index >= n) last = end;
    // The walk stops once word n + count - 1 is reached: for n 2 and count 2 on "a b c d" it stops
    // at "c" and gives "b c".
    return index < n || index - n + 1 < count;
  });
  if (!found) return IString();
  return IString(view().substr(first, last - first));
}

IString& IString::toUpper() {
  std::string_view text = view();
  auto isLower = [](char c) { return c >= 'a' && c <= 'z'; };
  // A text without lower-case letters is returned as it is and keeps sharing its storage.
  if (std::none_of(text.begin(), text.end(), isLower)) return *this;
  makeUnique(length());
  char* p = mutableData();
  for (std::size_t i = 0; i < length(); ++i) {
    if (isLower(p[i])) p[i] = static_cast<char>(p[i] - 'a' + 'A');
  }
  return *this;
}

IString IString::trim() const {
  std::string_view text = view();
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && isWhiteSpace(text[begin]))
    ++begin;
  while (end > begin && isWhiteSpace(text[end - 1]))
    --end;
  // Nothing to trim: returns a shared copy.
  if (begin == 0 && end == text.size()) return *this;
  return IString(text.substr(begin, end - begin));
}

IString IString::padRight(std::size_t n, char pad) const {
  return slice(1, n, pad);
}

IString IString::padLeft(std::size_t n, char pad) const {
  std::size_t have = length();
  if (have == n) return *this;
  // Keeps the rightmost n characters: "hello".padLeft(3) gives "llo".
  if (have > n) return IString(view().substr(have - n));
  IString result;
  result.rep_ = allocate(n);
  std::memset(result.mutableData(), pad, n - have);
  if (have) std::memcpy(result.mutableData() + n - have, data(), have);
  result.setLength(n);
  return result;
}

std::strong_ordering IString::compareBytes(std::string_view a, std::string_view b) {
  std::size_t common = std::min(a.size(), b.size());
  // memcmp compares bytes as unsigned char, which gives the unsigned order.
  int r = common ? std::memcmp(a.data(), b.data(), common) : 0;
  if (r != 0) return r < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
  // With equal common bytes the shorter text sorts first, so a proper prefix comes before its
  // extensions.
  return a.size() <=> b.size();
}

IString operator+(const IString& a, const IString& b) {
  IString result(a);
  result += b;
  return result;
}

IString operator+(const IString& a, const char* b) {
  IString result(a);
  result += b;
  return result;
}

IString operator+(const char* a, const IString& b) {
  IString result(a);
  result += b;
  return result;
}

IString operator+(const IString& a, char b) {
  IString result(a);
  result += b;
  return result;
}

std::ostream& operator<<(std::ostream& out, const IString& text) {
  std::string_view bytes = text.view();
  // Output stops at the first zero byte; with none, find gives npos and substr keeps the whole
  // text.
  return out.write(bytes.data(),
                   static_cast<std::streamsize>(bytes.substr(0, bytes.find('\0')).size()));
}

}  // namespace morva
