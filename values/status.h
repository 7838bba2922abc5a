// Status is the one error currency of the host layer: the OS/2 return code that a
// service gives (0 on success) and a short reason text for messages, the host's own
// text of the failure where there is one ("Permission denied").
#ifndef MORVA_VALUES_STATUS_H_
#define MORVA_VALUES_STATUS_H_

#include <cstdint>
#include <string_view>

namespace morva {

using APIRET = std::uint32_t;

inline constexpr APIRET NO_ERROR = 0;
inline constexpr APIRET ERROR_FILE_NOT_FOUND = 2;
inline constexpr APIRET ERROR_PATH_NOT_FOUND = 3;
inline constexpr APIRET ERROR_TOO_MANY_OPEN_FILES = 4;
inline constexpr APIRET ERROR_ACCESS_DENIED = 5;
inline constexpr APIRET ERROR_INVALID_HANDLE = 6;
inline constexpr APIRET ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr APIRET ERROR_INVALID_DRIVE = 15;
inline constexpr APIRET ERROR_NOT_SAME_DEVICE = 17;
inline constexpr APIRET ERROR_NO_MORE_FILES = 18;
inline constexpr APIRET ERROR_GEN_FAILURE = 31;
inline constexpr APIRET ERROR_SHARING_VIOLATION = 32;
inline constexpr APIRET ERROR_FILE_EXISTS = 80;
inline constexpr APIRET ERROR_INVALID_PARAMETER = 87;
inline constexpr APIRET ERROR_OPEN_FAILED = 110;
inline constexpr APIRET ERROR_BUFFER_OVERFLOW = 111;
inline constexpr APIRET ERROR_DISK_FULL = 112;
inline constexpr APIRET ERROR_INVALID_LEVEL = 124;
inline constexpr APIRET ERROR_FILENAME_EXCED_RANGE = 206;
// This host's own: the object found at a listed place is not the one listed.
inline constexpr APIRET ERROR_CHANGED_SINCE_LISTED = 1001;

class [[nodiscard]] Status {
 public:
  Status() = default;
  // REQUIRES: code != NO_ERROR; reason is a text with static storage duration.
  Status(APIRET code, const char* reason) : code_(code), reason_(reason) {}
  // The failure that the host's error number err stands for.
  static Status fromErrno(int err);

  bool ok() const { return code_ == NO_ERROR; }
  APIRET code() const { return code_; }
  std::string_view reason() const { return reason_; }
  // The host's error number the failure came from, or 0.
  int hostError() const { return hostError_; }

 private:
  APIRET code_ = NO_ERROR;
  int hostError_ = 0;
  const char* reason_ = "";
};

}  // namespace morva

#endif  // MORVA_VALUES_STATUS_H_
