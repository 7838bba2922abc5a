// The record of one object that a directory search found, FILEFINDBUF4, with its
// packed date and time words, and what this host adds to it: which object was
// found, and in which directory, so that a deletion can remove exactly that one.
#ifndef MORVA_PLATFORM_SEARCH_RECORD_H_
#define MORVA_PLATFORM_SEARCH_RECORD_H_

#include <cstdint>
#include <utility>

namespace morva {

using ULONG = std::uint32_t;

// A packed date: day in bits 0-4, month in bits 5-8, years since 1980 in 9-15.
struct FDATE {
  std::uint16_t word = 0;
  unsigned day() const { return word & 0x1F; }
  unsigned month() const { return (word >> 5) & 0x0F; }
  unsigned year() const { return word >> 9; }
};

// A packed time: two-second count in bits 0-4, minutes in 5-10, hours in 11-15.
struct FTIME {
  std::uint16_t word = 0;
  unsigned twosecs() const { return word & 0x1F; }
  unsigned minutes() const { return (word >> 5) & 0x3F; }
  unsigned hours() const { return word >> 11; }
};

// Which object a name stood for when it was found: device, inode and, where the
// file system keeps one, the birth time (nanoseconds since 1970, 0 when there is
// none), so that a file created anew in a reused inode is another object.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t birth = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The directory a search found its objects in, with the way back to the directory
// the caller named. Shared by every record of that directory; opaque to callers.
struct SearchOrigin;

// A counted reference to a SearchOrigin, one pointer wide: every entry of a large
// listing holds one. Not thread-safe, like the texts.
class OriginRef {
 public:
  OriginRef() = default;
  // Takes the first reference to a new origin.
  explicit OriginRef(const SearchOrigin* fresh);
  OriginRef(const OriginRef& other) noexcept : origin_(other.origin_) { hold(); }
  OriginRef(OriginRef&& other) noexcept : origin_(other.origin_) { other.origin_ = nullptr; }
  OriginRef& operator=(OriginRef other) noexcept {
    std::swap(origin_, other.origin_);
    return *this;
  }
  ~OriginRef() { reset(); }

  void reset();
  const SearchOrigin* get() const { return origin_; }
  const SearchOrigin& operator*() const { return *origin_; }
  const SearchOrigin* operator->() const { return origin_; }
  explicit operator bool() const { return origin_ != nullptr; }
  friend bool operator==(const OriginRef& a, const OriginRef& b) { return a.origin_ == b.origin_; }

 private:
  void hold() const;
  const SearchOrigin* origin_ = nullptr;
};

// One result of a directory search.
struct FILEFINDBUF4 {
  ULONG oNextEntryOffset = 0;
  FDATE fdateCreation;
  FTIME ftimeCreation;
  FDATE fdateLastAccess;
  FTIME ftimeLastAccess;
  FDATE fdateLastWrite;
  FTIME ftimeLastWrite;
  std::uint64_t cbFile = 0;
  std::uint64_t cbFileAlloc = 0;
  ULONG attrFile = 0;
  ULONG cbList = 0;
  std::uint8_t cchName = 0;
  char achName[256] = {};
  // This host's additions, for deleting exactly the object that was found.
  FileIdentity identity;
  OriginRef origin;
};

}  // namespace morva

#endif  // MORVA_PLATFORM_SEARCH_RECORD_H_
