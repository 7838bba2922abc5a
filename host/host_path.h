// How a name in the program's form meets this host: "\" separates directories and
// becomes "/"; a name that begins with a drive (a character, then ":") names
// nothing on a host without drives.
#ifndef MORVA_HOST_HOST_PATH_H_
#define MORVA_HOST_HOST_PATH_H_

#include <string>
#include <string_view>

#include "values/istring.h"
#include "values/status.h"

namespace morva {

inline constexpr const char* kNoDrives = "no drives on this host";

bool beginsWithDrive(std::string_view programName);
// The host path of a program name; fails for a drive and for the empty name.
Status hostPathOf(std::string_view programName, std::string& hostPath);
// The program name of a host path: every "/" becomes "\".
IString programNameOf(std::string_view hostPath);

}  // namespace morva

#endif  // MORVA_HOST_HOST_PATH_H_
