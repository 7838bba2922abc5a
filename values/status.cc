/*
 * Turns a host error number into a Status: codeOf picks the nearest OS/2 return code, and
 * fromErrno pairs it with the host's description of that number.
 */
#include "values/status.h"

#include <cerrno>
#include <cstring>

namespace morva {

namespace {

// Any number not listed, 0 included, maps to ERROR_GEN_FAILURE, so fromErrno never gives an ok
// Status.
APIRET codeOf(int err) {
  switch (err) {
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
    case ELOOP:
      return ERROR_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
      return ERROR_ACCESS_DENIED;
    case EBADF:
      return ERROR_INVALID_HANDLE;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case EXDEV:
      return ERROR_NOT_SAME_DEVICE;
    case EBUSY:
      return ERROR_SHARING_VIOLATION;
    case EEXIST:
    case ENOTEMPTY:
      return ERROR_FILE_EXISTS;
    case EINVAL:
      return ERROR_INVALID_PARAMETER;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return ERROR_DISK_FULL;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    default:
      return ERROR_GEN_FAILURE;
  }
}

}  // namespace

Status Status::fromErrno(int err) {
  // strerrordesc_np gives a static text, or null for a number it does not know.
  const char* text = strerrordesc_np(err);
  Status status(codeOf(err), text ? text : "Unknown error");
  status.hostError_ = err;
  return status;
}

}  // namespace morva
