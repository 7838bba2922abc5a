/*
 * Joins the arguments into one line of separator-delimited words, with blanks inside an argument
 * swapped for a marker, and keeps an upper-case copy for matching. Options are found by scanning
 * each word for a '/', '-' or '+' prefix followed by the name; switches, option values and numeric
 * options are all read from that one match. Plain parameters are the words that start with neither
 * '/' nor '-'.
 */
#include "cmdline/argument_line.h"

#include <algorithm>
#include <limits>

namespace morva {

// The line starts with a separator, so every argument, the first included, is preceded by one and
// followed by one.
ArgumentLine::ArgumentLine(int argc, const char* const* argv) : line_(kSeparator) {
  for (int i = 1; i < argc; ++i) {
    line_ += argv[i];
    line_ += kSeparator;
  }
  // Once blanks are marked, each argument is a single word, even one like "my list.txt".
  line_.replaceAll(' ', kBlankMarker);
  upperLine_ = line_;
  upperLine_.toUpper();
}

// Matching uses the upper-case copy, but a value is cut from the original line so its case
// survives. If an option appears more than once, the last match wins.
IString ArgumentLine::findOption(const IString& name) const {
  IString upperName = name;
  upperName.toUpper();
  const std::size_t nameLength = upperName.length();
  IString found;
  // find gives 0 once no separator is left, which ends the scan.
  for (std::size_t at = upperLine_.find(kSeparator); at != 0;
       at = upperLine_.find(kSeparator, at + 1)) {
    if (at == upperLine_.length()) break;  // the last separator starts nothing
    char prefix = upperLine_.at(at + 1);
    if (prefix != '/' && prefix != '-' && prefix != '+') continue;
    // The name must sit right after the prefix; the next character then decides: a separator alone
    // makes it a switch that is on, and ':', '=', '+' or '-' keeps the whole word, prefix
    // included. In "/Helpx" the character after "HELP" is 'X', so the word does not match.
    if (upperLine_.slice(at + 2, nameLength) != upperName) continue;
    char next = upperLine_.slice(at + 2 + nameLength, 1).at(1);
    if (next == kSeparator) {
      found = "+";
    } else if (next == ':' || next == '=' || next == '+' || next == '-') {
      std::size_t end = line_.find(kSeparator, at + 1);
      found = line_.slice(at + 1, end - at - 1);
    }
  }
  return found;
}

bool ArgumentLine::switchOn(const IString& name, bool byDefault) const {
  IString found = findOption(name);
  if (found.empty()) return byDefault;
  // On unless the word ends in '-': "/S-" is off, while "/help:yes" is on.
  return found.at(found.length()) != '-';
}

IString ArgumentLine::optionValue(const IString& name, const IString& byDefault) const {
  IString found = findOption(name);
  if (found.empty()) return byDefault;
  // Skips the prefix, the name and the sign: for "/O:s-;n" with name "O", the value starts at
  // position 4 and is "s-;n".
  IString value = found.slice(name.length() + 3);
  value.replaceAll(kBlankMarker, ' ');
  return value;
}

IString ArgumentLine::parameter(std::size_t n, const IString& byDefault) const {
  IString words = line_;
  words.replaceAll(kSeparator, ' ');
  std::size_t counted = 0;
  for (std::size_t i = 1, total = words.wordCount(); i <= total; ++i) {
    IString word = words.wordAt(i);
    // Only '/' and '-' mark an option here, so a word starting with '+' still counts as a
    // parameter.
    if (word.at(1) == '/' || word.at(1) == '-') continue;
    if (++counted == n) {
      word.replaceAll(kBlankMarker, ' ');
      return word;
    }
  }
  return byDefault;
}

std::int32_t ArgumentLine::numericOption(const IString& name, std::int32_t byDefault) const {
  IString value = optionValue(name, IString());
  if (value.empty()) return byDefault;
  std::string_view text = value.view();
  std::size_t i = 0;
  while (i < text.size() && IString::isWhiteSpace(text[i]))
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::int64_t magnitude = 0;
  // The magnitude is capped one above the int32 maximum, so "-2147483648" still fits, while
  // "3000000000" is capped and clamped to 2147483647.
  constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  // Digits stop at the first non-digit: "12ab" gives 12, and a value with no digits gives 0.
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    magnitude = std::min(kLimit, magnitude * 10 + (text[i] - '0'));
  }
  std::int64_t number = negative ? -magnitude : magnitude;
  if (number > std::numeric_limits<std::int32_t>::max()) {
    return std::numeric_limits<std::int32_t>::max();
  }
  return static_cast<std::int32_t>(number);
}

}  // namespace morva
