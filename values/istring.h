// IString is the text type of the whole program: a counted sequence of single-byte
// characters with value semantics. Positions count from 1 and a search that finds
// nothing gives 0. White space is blank, tab, line feed, vertical tab, form feed and
// carriage return; upper case changes a to z only. Texts compare byte by byte as
// unsigned values, so case counts and a proper prefix sorts first.
//
// Copies share their storage until one of them is changed (copy on write), so the
// millions of entries of a large listing can carry the same directory text at the
// cost of a pointer each. The sharing is not thread-safe: a text and its copies
// belong to one thread. The threads of a tree walk (search/tree_walk.h) never
// copy or drop an IString; they fill stat results and plain strings that the walk's
// own thread turns into texts.
#ifndef MORVA_VALUES_ISTRING_H_
#define MORVA_VALUES_ISTRING_H_

#include <compare>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

namespace morva {

class IString {
 public:
  IString() noexcept = default;
  // From a zero-terminated text; a null pointer gives the empty text.
  IString(const char* text);  // NOLINT(google-explicit-constructor)
  explicit IString(char c);
  IString(const char* bytes, std::size_t count);
  explicit IString(std::string_view bytes) : IString(bytes.data(), bytes.size()) {}

  IString(const IString& other) noexcept;
  IString(IString&& other) noexcept : rep_(other.rep_) { other.rep_ = nullptr; }
  IString& operator=(const IString& other) noexcept;
  IString& operator=(IString&& other) noexcept;
  ~IString();

  // The number-to-text conversions: "%.*g" with precision 15, and plain decimal
  // digits (a leading "-" for a negative number; no padding, sign or grouping).
  static IString fromDouble(double value);
  static IString fromSigned(std::int64_t value);
  static IString fromUnsigned(std::uint64_t value);

  std::size_t length() const { return rep_ ? rep_->length : 0; }
  bool empty() const { return length() == 0; }
  const char* data() const { return rep_ ? rep_->bytes() : ""; }
  std::string_view view() const { return {data(), length()}; }
  std::string str() const { return std::string(view()); }

  // Writable access: 0 acts as 1; a position past the end first lengthens the
  // text with blanks up to it.
  char& at(std::size_t position);
  // Read-only access. REQUIRES: position <= length() (0 acts as 1) and not empty.
  char at(std::size_t position) const;

  IString& operator+=(const IString& other) { return append(other.view()); }
  IString& operator+=(const char* text);
  IString& operator+=(char c) { return append(std::string_view(&c, 1)); }
  IString& append(std::string_view bytes);
  // Makes room for capacity bytes, so that appending up to that length allocates
  // nothing more.
  void reserve(std::size_t capacity) {
    if (capacity > length()) makeUnique(capacity);
  }

  // First position at or after start (0 acts as 1) where c or text begins; 0 if
  // none, if text is empty, or if start lies past the end.
  std::size_t find(char c, std::size_t start = 1) const;
  std::size_t find(std::string_view text, std::size_t start = 1) const;
  std::size_t find(const IString& text, std::size_t start = 1) const {
    return find(text.view(), start);
  }
  std::size_t find(const char* text, std::size_t start = 1) const {
    return find(std::string_view(text), start);
  }
  // Last position of c; 0 if none.
  std::size_t findLast(char c) const;
  // Whether c or text occurs anywhere (the empty text does not).
  bool contains(char c) const { return find(c) != 0; }
  bool contains(std::string_view text) const { return find(text) != 0; }

  // From start (0 acts as 1) to the end; a start past the end gives empty text.
  IString slice(std::size_t start) const;
  // Exactly count characters: those from start (0 acts as 1) that exist, then pad.
  IString slice(std::size_t start, std::size_t count, char pad = ' ') const;

  // Replaces every occurrence of from by to, left to right, without overlap.
  IString& replaceAll(std::string_view from, std::string_view to);
  // Replaces every occurrence of the character from by to.
  IString& replaceAll(char from, char to);

  // Words are the longest runs without white space.
  std::size_t wordCount() const;
  // Word n (0 acts as 1); past the last word gives empty text.
  IString wordAt(std::size_t n) const;
  // From the start of word n to the end of word n + count - 1, or of the last word,
  // inner white space kept; count 0 gives empty text.
  IString wordsFrom(std::size_t n, std::size_t count) const;

  // a to z become A to Z, in place.
  IString& toUpper();
  // White space removed at both ends.
  IString trim() const;
  // Length made n by cutting or filling at the right.
  IString padRight(std::size_t n, char pad = ' ') const;
  // Length made n by keeping the rightmost n characters or filling at the left.
  IString padLeft(std::size_t n, char pad = ' ') const;

  friend bool operator==(const IString& a, const IString& b) { return a.view() == b.view(); }
  friend bool operator==(const IString& a, const char* b) { return a.view() == b; }
  friend std::strong_ordering operator<=>(const IString& a, const IString& b) {
    return compareBytes(a.view(), b.view());
  }

  // Unsigned byte order of two byte strings.
  static std::strong_ordering compareBytes(std::string_view a, std::string_view b);
  // The first eight bytes of text, big-endian, zeros past its end: texts whose
  // heads differ are in the order of their heads, so most comparisons of many
  // names need not reach the names.
  static std::uint64_t headOf(std::string_view text) {
    std::uint64_t head = 0;
    for (std::size_t i = 0; i < 8; ++i)
      head = head << 8 | (i < text.size() ? static_cast<unsigned char>(text[i]) : 0u);
    return head;
  }
  static bool isWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
  }

 private:
  struct Rep {
    std::uint32_t refs;
    std::uint32_t length;
    std::uint32_t capacity;
    char* bytes() { return reinterpret_cast<char*>(this + 1); }
    const char* bytes() const { return reinterpret_cast<const char*>(this + 1); }
  };

  static Rep* allocate(std::size_t capacity);
  static void release(Rep* rep);
  // Makes the storage this text's own, able to hold at least capacity bytes.
  void makeUnique(std::size_t capacity);
  char* mutableData() { return rep_->bytes(); }
  void setLength(std::size_t n);

  Rep* rep_ = nullptr;
};

IString operator+(const IString& a, const IString& b);
IString operator+(const IString& a, const char* b);
IString operator+(const char* a, const IString& b);
IString operator+(const IString& a, char b);

// Writes the characters up to the first zero byte.
std::ostream& operator<<(std::ostream& out, const IString& text);

}  // namespace morva

#endif  // MORVA_VALUES_ISTRING_H_
