#include "values/wildcard.h"

namespace morva {

namespace {

// Iterative matching with one remembered star: on a mismatch the last star takes
// one more character. Each name position is retried at most once per star, so the
// work is bounded by the product of the lengths and needs no recursion.
bool matchesPlain(std::string_view pattern, std::string_view name) {
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t starAt = std::string_view::npos;
  std::size_t resumeAt = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starAt = p++;
      resumeAt = n;
      // A star at the end takes whatever is left.
      if (p == pattern.size()) return true;
    } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (starAt != std::string_view::npos) {
      p = starAt + 1;
      n = ++resumeAt;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*')
    ++p;
  return p == pattern.size();
}

}  // namespace

bool wildcardMatches(std::string_view pattern, std::string_view name) {
  if (pattern.find('/') != std::string_view::npos) return false;
  if (matchesPlain(pattern, name)) return true;
  return pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
         matchesPlain(pattern.substr(0, pattern.size() - 2), name);
}

}  // namespace morva
