// The wildcard matcher against a plain table-filling matcher of the same rules.
// The input is the pattern, a zero byte, and the name.
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "values/wildcard.h"

namespace {

bool referenceMatch(std::string_view pattern, std::string_view name) {
  // matches[i][j]: the first i pattern characters match the first j name characters.
  std::vector<std::vector<bool>> matches(pattern.size() + 1,
                                         std::vector<bool>(name.size() + 1, false));
  matches[0][0] = true;
  for (std::size_t i = 1; i <= pattern.size(); ++i) {
    for (std::size_t j = 0; j <= name.size(); ++j) {
      const char p = pattern[i - 1];
      if (p == '*') {
        matches[i][j] = matches[i - 1][j] || (j > 0 && matches[i][j - 1]);
      } else if (j > 0) {
        matches[i][j] = matches[i - 1][j - 1] && (p == '?' || p == name[j - 1]);
      }
    }
  }
  return matches[pattern.size()][name.size()];
}

bool reference(std::string_view pattern, std::string_view name) {
  if (pattern.find('/') != std::string_view::npos) return false;
  if (referenceMatch(pattern, name)) return true;
  return pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
         referenceMatch(pattern.substr(0, pattern.size() - 2), name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = input.find('\0');
  const std::string_view pattern = input.substr(0, cut);
  const std::string_view name = cut == std::string_view::npos ? "" : input.substr(cut + 1);
  if (pattern.size() > 300 || name.size() > 300) return 0;
  FUZZ_CHECK(morva::wildcardMatches(pattern, name) == reference(pattern, name));
  return 0;
}
