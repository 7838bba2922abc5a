// How a name in the program's form meets this host: "\" separates directories and
// becomes "/"; a name that begins with a drive (a character, then ":") names
// nothing on a host without drives.
#ifndef MORVA_PLATFORM_HOST_PATH_H_
#define MORVA_PLATFORM_HOST_PATH_H_

#include <string>
#include <string_view>

#include "platform/istring.h"
#include "platform/status.h"

namespace morva {

inline constexpr const char* kNoDrives = "no drives on this host";

bool beginsWithDrive(std::string_view programName);
// The host path of a program name; fails for a drive and for the empty name.
Status hostPathOf(std::string_view programName, std::string& hostPath);
// The program name of a host path: every "/" becomes "\".
IString programNameOf(std::string_view hostPath);

}  // namespace morva

#endif  // MORVA_PLATFORM_HOST_PATH_H_
