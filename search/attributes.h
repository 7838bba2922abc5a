// The attributes of an object a search finds, as the file services' record
// carries them, and the mask bits of a search.
#ifndef MORVA_SEARCH_ATTRIBUTES_H_
#define MORVA_SEARCH_ATTRIBUTES_H_

#include <cstdint>

namespace morva {

using ULONG = std::uint32_t;

inline constexpr ULONG FILE_NORMAL = 0x0000;
inline constexpr ULONG FILE_READONLY = 0x0001;
inline constexpr ULONG FILE_HIDDEN = 0x0002;
inline constexpr ULONG FILE_SYSTEM = 0x0004;
inline constexpr ULONG FILE_DIRECTORY = 0x0010;
inline constexpr ULONG FILE_ARCHIVED = 0x0020;
inline constexpr ULONG MUST_HAVE_DIRECTORY = 0x1000;

}  // namespace morva

#endif  // MORVA_SEARCH_ATTRIBUTES_H_
