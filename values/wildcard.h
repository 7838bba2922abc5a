// The host's matching of a search pattern against one name, byte for byte and
// case-sensitive: "*" matches any run of characters (none included), "?" exactly
// one. A pattern ending in ".*" also matches the names that the rest of the
// pattern matches (`*.*` every name, `README.*` also `README`). A pattern that
// holds "/" matches nothing, so no search reaches into another directory.
#ifndef MORVA_VALUES_WILDCARD_H_
#define MORVA_VALUES_WILDCARD_H_

#include <string_view>

namespace morva {

bool wildcardMatches(std::string_view pattern, std::string_view name);

}  // namespace morva

#endif  // MORVA_VALUES_WILDCARD_H_
