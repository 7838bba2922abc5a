/*
 * Exercises IString as a byte string whose positions count from 1. Finds answer 0 for "not found",
 * and reading or slicing past the end pads with blanks instead of stopping.
 */
#include "values/istring.h"

#include <gtest/gtest.h>

#include <sstream>

namespace morva {
namespace {

TEST(IStringTest, ConstructionKeepsEveryByte) {
  EXPECT_TRUE(IString(static_cast<const char*>(nullptr)).empty());
  EXPECT_EQ(IString('x').view(), "x");
  // With an explicit length the zero byte is kept, so the length is 3, not 1.
  IString withZero("a\0b", 3);
  EXPECT_EQ(withZero.length(), 3u);
  EXPECT_EQ(withZero.view(), std::string_view("a\0b", 3));
}

TEST(IStringTest, CopiesAreIndependentValues) {
  IString original("shared text");
  IString copy = original;
  // at(1) is the first byte, so "shared" becomes "Shared" while original stays as it was.
  copy.at(1) = 'S';
  copy += "!";
  IString upper = original;
  upper.toUpper();
  EXPECT_EQ(original, "shared text");
  EXPECT_EQ(copy, "Shared text!");
  EXPECT_EQ(upper, "SHARED TEXT");
}

TEST(IStringTest, AppendingAPieceOfItself) {
  IString text("abc");
  // Both appends read the text being grown: "abc" doubles to six bytes, then to twelve.
  text.append(text.view());
  text += text;
  EXPECT_EQ(text, "abcabcabcabc");
}

TEST(IStringTest, WritableAtLengthensWithBlanks) {
  IString text("*");
  // The writable at grows the text: position 2 of "*" becomes a blank.
  EXPECT_EQ(text.at(2), ' ');
  EXPECT_EQ(text.view(), "* ");
  IString empty;
  empty.at(0) = 'x';  // 0 acts as 1
  EXPECT_EQ(empty, "x");
  // The const at never grows the text; 0 acts as 1 here too.
  const IString fixed("ab");
  EXPECT_EQ(fixed.at(0), 'a');
  EXPECT_EQ(fixed.at(2), 'b');
}

TEST(IStringTest, FindAndFindLast) {
  IString text("a.b.c");
  // The first '.' of "a.b.c" is byte 2; a start of 3 finds byte 4, and a start of 6 is past the
  // end. An empty needle is never found.
  EXPECT_EQ(text.find('.'), 2u);
  EXPECT_EQ(text.find('.', 0), 2u);
  EXPECT_EQ(text.find('.', 3), 4u);
  EXPECT_EQ(text.find('.', 6), 0u);
  EXPECT_EQ(text.find('x'), 0u);
  EXPECT_EQ(text.find("b.c"), 3u);
  EXPECT_EQ(text.find(""), 0u);
  EXPECT_EQ(IString("file:///x").find("://"), 5u);
  EXPECT_EQ(text.findLast('.'), 4u);
  EXPECT_EQ(text.findLast('x'), 0u);
  EXPECT_TRUE(text.contains('a'));
  EXPECT_TRUE(text.contains("b.c"));
  EXPECT_FALSE(text.contains('x'));
  EXPECT_FALSE(text.contains(""));
}

TEST(IStringTest, Slices) {
  IString text("abcdef");
  EXPECT_EQ(text.slice(3), "cdef");
  EXPECT_EQ(text.slice(0), "abcdef");
  EXPECT_EQ(text.slice(7), "");
  // Missing bytes are filled with blanks unless a fill byte is given: "ef" plus two blanks.
  EXPECT_EQ(text.slice(5, 4), "ef  ");
  EXPECT_EQ(text.slice(0, 2), "ab");
  EXPECT_EQ(text.slice(9, 3, '*'), "***");
  EXPECT_EQ(text.slice(2, 0), "");
}

TEST(IStringTest, ReplaceAllLeftToRightWithoutOverlap) {
  // The scan resumes after each replacement, so "aaaa" gives two b's and an inserted % is not
  // scanned again.
  EXPECT_EQ(IString("aaaa").replaceAll("aa", "b"), "bb");
  EXPECT_EQ(IString("a.b,c;d").replaceAll(".", " ").replaceAll(",", " "), "a b c;d");
  EXPECT_EQ(IString("%x%").replaceAll("%", "%%"), "%%x%%");
  EXPECT_EQ(IString("abc").replaceAll("", "x"), "abc");
  EXPECT_EQ(IString("a\x1D"
                    "b")
                .replaceAll('\x1D', ' '),
            "a b");
}

TEST(IStringTest, Words) {
  IString text(" \tone  two\nthree\v\f\rfour ");
  EXPECT_EQ(text.wordCount(), 4u);
  // wordAt(0) also gives the first word; 5 is past the four words.
  EXPECT_EQ(text.wordAt(0), "one");
  EXPECT_EQ(text.wordAt(3), "three");
  EXPECT_EQ(text.wordAt(5), "");
  // Separators between the chosen words are kept, those around them dropped.
  EXPECT_EQ(text.wordsFrom(2, 2), "two\nthree");
  EXPECT_EQ(text.wordsFrom(3, 99), "three\v\f\rfour");
  EXPECT_EQ(text.wordsFrom(2, 0), "");
  EXPECT_EQ(text.wordsFrom(9, 1), "");
  EXPECT_EQ(IString("\x1Cx").wordCount(), 1u);  // only the six ASCII blanks separate
  EXPECT_EQ(IString("   ").wordCount(), 0u);
}

TEST(IStringTest, UpperTrimAndPadding) {
  EXPECT_EQ(IString("aZz{\xe4").toUpper(), "AZZ{\xe4");
  EXPECT_EQ(IString(" \t a b \r\n").trim(), "a b");
  EXPECT_EQ(IString("   ").trim(), "");
  EXPECT_EQ(IString("12").padLeft(5), "   12");
  // When too long, padLeft keeps the rightmost bytes and padRight the leftmost.
  EXPECT_EQ(IString("123456").padLeft(4), "3456");
  EXPECT_EQ(IString("12").padRight(4, '.'), "12..");
  EXPECT_EQ(IString("123456").padRight(4), "1234");
}

TEST(IStringTest, ComparisonIsUnsignedByteOrder) {
  // 'B' (0x42) sorts before 'a' (0x61), and 0xE4 after 'z', which a signed char would put first.
  EXPECT_LT(IString("B.TXT"), IString("a.txt"));
  EXPECT_LT(IString(".\\AB"), IString(".\\A\\X"));
  EXPECT_LT(IString("A"), IString("AB"));
  EXPECT_LT(IString("z"), IString("\xe4"));
  EXPECT_NE(IString("a"), IString("A"));
  EXPECT_EQ(IString("same"), IString("same"));
}

TEST(IStringTest, StreamWritingStopsAtFirstZeroByte) {
  std::ostringstream out;
  out << IString("ab\0cd", 5) << IString("!");
  EXPECT_EQ(out.str(), "ab!");
}

TEST(IStringTest, NumberConversions) {
  struct Case {
    double value;
    const char* text;
  };
  // Plain notation is used for decimal exponents from -4 to 14, exponent form beyond.
  for (const Case& c : {Case{0, "0"}, Case{4294967295.0, "4294967295"}, Case{123.456, "123.456"},
                        Case{1000000.0 / 1000000.0, "1"}, Case{100001.0 / 1000.0, "100.001"},
                        Case{1e15, "1e+15"}, Case{1e14, "100000000000000"}, Case{0.0001, "0.0001"},
                        Case{0.00001, "1e-05"}, Case{-2.5, "-2.5"}}) {
    EXPECT_EQ(IString::fromDouble(c.value), c.text) << c.value;
  }
  EXPECT_EQ(IString::fromSigned(-42), "-42");
  EXPECT_EQ(IString::fromSigned(0), "0");
  EXPECT_EQ(IString::fromUnsigned(18446744073709551615ull), "18446744073709551615");
}

}  // namespace
}  // namespace morva
