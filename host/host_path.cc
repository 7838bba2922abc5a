/*
 * Converts names between the program's form with backslashes and the host's with slashes, refusing
 * drives and the empty name.
 */
#include "host/host_path.h"

#include <algorithm>
#include <cerrno>

namespace morva {

bool beginsWithDrive(std::string_view programName) {
  // Any character followed by ":" counts as a drive, so "a:b" is refused as well.
  return programName.size() >= 2 && programName[1] == ':';
}

Status hostPathOf(std::string_view programName, std::string& hostPath) {
  if (beginsWithDrive(programName)) return Status(ERROR_INVALID_DRIVE, kNoDrives);
  if (programName.empty()) return Status::fromErrno(ENOENT);
  hostPath.assign(programName);
  std::replace(hostPath.begin(), hostPath.end(), '\\', '/');
  return Status();
}

IString programNameOf(std::string_view hostPath) {
  IString name(hostPath);
  name.replaceAll('/', '\\');
  return name;
}

}  // namespace morva
