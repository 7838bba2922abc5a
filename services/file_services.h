// The operating-system file services, under the names the program was written
// against, implemented on this host over the file-system seam (host/file_system.h):
// the host's by default, an in-memory one in tests. Every name the program hands
// in is in its own form: "\" separates directories ("\" alone is the root), and a
// name that begins with a drive ("C:") names nothing here. Every call returns a
// Status: code 0 on success, else the OS/2 return code with the host's reason.
//
// The directory search:
// - DosFindFirst splits its text at the last "\": the directory before it (empty:
//   the root; no "\" at all: the current directory) and the pattern after it. The
//   pattern matches names of that one directory, byte for byte: "*" any run, "?"
//   one character, a trailing ".*" also matching what the rest matches; a "/" in
//   the pattern matches nothing.
// - Entries come in ascending byte order of their names, one record per call. A
//   name holding "\" or ending in white space is never returned.
// - Attributes: read-only when the owner may not write, hidden for dot-names,
//   system for what is neither a file, a directory nor a symbolic link. An object
//   is returned only when its hidden, system and directory attributes are all in
//   the mask; MUST_HAVE_DIRECTORY asks for directories only. Symbolic links are
//   objects of their own, never directories, never followed.
// - The directory is opened as the host resolves its name. The walk of a whole
//   tree, which must never leave it, is tree_search.h's, not these services'.
// - HDIR_SYSTEM is one search at a time: DosFindFirst on it ends an earlier search.
#ifndef MORVA_SERVICES_FILE_SERVICES_H_
#define MORVA_SERVICES_FILE_SERVICES_H_

#include <cstdint>

#include "host/file_system.h"
#include "host/posix_file_system.h"
#include "services/search_record.h"
#include "values/istring.h"
#include "values/status.h"

namespace morva {

using HDIR = std::uint32_t;
using HFILE = int;

inline constexpr HDIR HDIR_SYSTEM = 1;

inline constexpr ULONG FIL_STANDARD = 1;
inline constexpr ULONG FIL_QUERYEASIZE = 2;

// DosOpen: what to do when the file exists, and when it does not.
inline constexpr ULONG OPEN_ACTION_FAIL_IF_EXISTS = 0x0000;
inline constexpr ULONG OPEN_ACTION_OPEN_IF_EXISTS = 0x0001;
inline constexpr ULONG OPEN_ACTION_REPLACE_IF_EXISTS = 0x0002;
inline constexpr ULONG OPEN_ACTION_FAIL_IF_NEW = 0x0000;
inline constexpr ULONG OPEN_ACTION_CREATE_IF_NEW = 0x0010;
// DosOpen modes. The share bits are accepted; this host enforces no share modes.
inline constexpr ULONG OPEN_ACCESS_READONLY = 0x0000;
inline constexpr ULONG OPEN_ACCESS_WRITEONLY = 0x0001;
inline constexpr ULONG OPEN_ACCESS_READWRITE = 0x0002;
inline constexpr ULONG OPEN_SHARE_DENYREADWRITE = 0x0010;
inline constexpr ULONG OPEN_SHARE_DENYWRITE = 0x0020;
inline constexpr ULONG OPEN_SHARE_DENYREAD = 0x0030;
inline constexpr ULONG OPEN_SHARE_DENYNONE = 0x0040;
// DosOpen's action word.
inline constexpr ULONG FILE_EXISTED = 1;
inline constexpr ULONG FILE_CREATED = 2;
inline constexpr ULONG FILE_TRUNCATED = 3;
// DosCopy: an existing target may be replaced.
inline constexpr ULONG DCPY_EXISTING = 0x0001;

Status DosFindFirst(const IString& fileSpec, HDIR& handle, ULONG attributeMask,
                    FILEFINDBUF4& record, ULONG recordLength, ULONG& count, ULONG infoLevel);
Status DosFindNext(HDIR handle, FILEFINDBUF4& record, ULONG recordLength, ULONG& count);
Status DosFindClose(HDIR handle);

// Removes a file or symbolic link; never a directory.
Status DosDelete(const IString& name, FileSystem& fileSystem = hostFileSystem());
// Removes the object named name in the directory origin, provided it is still the
// object identity names, reached without following symbolic links below the
// directory the search started in; otherwise ERROR_CHANGED_SINCE_LISTED. See
// Deletion in deletion.h.
Status DosDeleteFound(const OriginRef& origin, const IString& name, const FileIdentity& identity);
// Copies the bytes and the last-write time of a file. Without DCPY_EXISTING an
// existing target makes the call fail with ERROR_FILE_EXISTS. A target that is the
// source itself is refused before anything is written.
Status DosCopy(const IString& source, const IString& target, ULONG option,
               FileSystem& fileSystem = hostFileSystem());
// Renames; fails with ERROR_FILE_EXISTS when the new name exists, never replaces.
Status DosMove(const IString& oldName, const IString& newName,
               FileSystem& fileSystem = hostFileSystem());

// Opens or creates a file. A created or replaced file gets initialSize bytes.
Status DosOpen(const IString& name, HFILE& file, ULONG& action, std::uint64_t initialSize,
               ULONG attribute, ULONG openFlags, ULONG openMode, const void* extendedAttributes,
               FileSystem& fileSystem = hostFileSystem());
// Reads up to length bytes; fewer only at the end of the file or on an error.
Status DosRead(HFILE file, void* buffer, ULONG length, ULONG& actual,
               FileSystem& fileSystem = hostFileSystem());
// Writes length bytes; fewer only on an error.
Status DosWrite(HFILE file, const void* buffer, ULONG length, ULONG& actual,
                FileSystem& fileSystem = hostFileSystem());
Status DosClose(HFILE file, FileSystem& fileSystem = hostFileSystem());

// Creates a new empty file exclusively in the host's temporary directory (TMPDIR,
// else /tmp), its name beginning with "tmp", and gives its name in program form.
Status DosCreateTemporaryFile(IString& name, FileSystem& fileSystem = hostFileSystem());

}  // namespace morva

#endif  // MORVA_SERVICES_FILE_SERVICES_H_
