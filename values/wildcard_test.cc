/*
 * Checks wildcardMatches against a table of pattern, name and expected result, covering stars,
 * question marks, the trailing ".*" rule, case, slashes and raw bytes.
 */
#include "values/wildcard.h"

#include <gtest/gtest.h>

namespace morva {
namespace {

TEST(WildcardTest, Table) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  // In "*a*b*c" against "xaxbxbxc", the last star must grow past "xbx" before 'c' lines up;
  // without the final 'c' no retry helps.
  const Case cases[] = {
      {"*", "anything.txt", true},
      {"*", "", true},
      {"*.txt", "a.txt", true},
      {"*.txt", "a.TXT", false},  // case counts
      {"*.txt", "a.txt.bak", false},
      {"?", "a", true},
      {"?", "", false},
      {"?", "ab", false},
      {"a?c", "abc", true},
      {"*.*", "README", true},  // a trailing ".*" also matches what "*" matches
      {"*.*", "a.b", true},
      {"README.*", "README", true},
      {"README.*", "README.md", true},
      {"README.*", "READMEX", false},
      {"*a*b*c", "xaxbxbxc", true},
      {"*a*b*c", "xaxbxbx", false},
      {"**", "x", true},
      {"a*", "a", true},
      {"sub/*", "sub/x", false},  // never reaches into another directory
      {"sub/*", "x", false},
      {"FOO.TXT", "FOO.TXT", true},
      {"FOO.TXT", "FOO.TXTX", false},
      {"*\xc3\xa9", "caf\xc3\xa9", true},  // bytes, no decoding
  };
  for (const Case& c : cases) {
    // One test holds every case, so the message names the failing pattern and name.
    EXPECT_EQ(wildcardMatches(c.pattern, c.name), c.matches) << c.pattern << " / " << c.name;
  }
}

}  // namespace
}  // namespace morva
