// The operations of a FileEntry on the file it names.

#include <algorithm>
#include <limits>

#include "files/file_entry.h"

namespace morva {

namespace {

// The size of one piece in chunked transfers. For example, 100000 bytes are read as 65536 bytes
// and then 34464 bytes.
constexpr ULONG kPiece = 65536;
// The most that one content text or one transfer call can hold.
constexpr std::uint64_t kLargestTransfer = std::numeric_limits<std::uint32_t>::max() - 1;

}  // namespace

// An entry found by a search works on the file system of its origin's root; any other entry uses
// the host file system. Every operation below goes through this choice.
FileSystem& FileEntry::fileSystem() const {
  return origin() ? *origin()->rootState().fileSystem : hostFileSystem();
}

Status FileEntry::remove() const {
  // An entry found by a search deletes the very object that was found.
  if (origin()) return DosDeleteFound(origin(), name(), identity());
  // An entry with no origin is deleted by its full name.
  return DosDelete(fullName(), fileSystem());
}

Status FileEntry::remove(Deletion& deletion, std::string& keptAs) const {
  // keptAs is cleared first, so a deletion by name, which does not set it, leaves it empty rather
  // than stale.
  keptAs.clear();
  if (origin()) return deletion.remove(origin(), nameView(), identity(), keptAs);
  return DosDelete(fullName(), fileSystem());
}

Status FileEntry::copyTo(const IString& target, ULONG option) const {
  // Works by the full name; the entry itself is not updated to describe the copy or the moved
  // file.
  return DosCopy(fullName(), target, option, fileSystem());
}

Status FileEntry::moveTo(const IString& target) const {
  return DosMove(fullName(), target, fileSystem());
}

Status FileEntry::readContent() {
  // Content counts as loaded even when the read fails or is skipped. Any content held before is
  // emptied, so a failed read leaves it empty.
  contentLoaded_ = true;
  if (hasRare_) rare().content = IString();
  if (noFileAccess_) return Status();
  // The cap lets size_ fit the ULONG cast below.
  if (size_ > kLargestTransfer) return Status(ERROR_NOT_ENOUGH_MEMORY, "file too large to hold");
  HFILE file = -1;
  ULONG action = 0;
  // The file is opened for reading only, and only if it exists; other openers are not locked out.
  Status status = DosOpen(fullName(), file, action, 0, FILE_NORMAL,
                          OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_FAIL_IF_NEW,
                          OPEN_SHARE_DENYNONE | OPEN_ACCESS_READONLY, nullptr, fileSystem());
  if (!status.ok()) return status;
  // The entry's recorded size is used, not the file's current length.
  const auto size = static_cast<ULONG>(size_);
  std::string bytes;
  ULONG got = 0;
  if (!chunkedTransfer_) {
    bytes.resize(size);
    status = DosRead(file, bytes.data(), size, got, fileSystem());
    // Trimming to got keeps only the bytes that arrived when the file is shorter than size.
    bytes.resize(got);
  } else if (size > 0) {
    // Pieces until size bytes have come, a call fails, or the file ends early.
    std::uint64_t total = 0;
    // With size 100000: the first call brings 65536 bytes, so the total is below size and the loop
    // repeats. The second brings 34464, the total reaches 100000, and the loop stops. A call that
    // brings zero bytes also ends the loop.
    do {
      const std::size_t at = bytes.size();
      bytes.resize(at + kPiece);
      status = DosRead(file, bytes.data() + at, kPiece, got, fileSystem());
      bytes.resize(at + got);
      total += got;
    } while (total < size && status.ok() && got > 0);
  }
  // The bytes are stored even after a failed read call, so the content holds whatever arrived.
  rare().content = IString(bytes);
  const Status closed = DosClose(file, fileSystem());
  // The file is closed whenever the open succeeded. A read error is returned ahead of a close
  // error.
  return status.ok() ? closed : status;
}

Status FileEntry::writeContent() const {
  // URL entries report success and write nothing.
  if (noFileAccess_) return Status();
  if (size_ > kLargestTransfer) return Status(ERROR_NOT_ENOUGH_MEMORY, "file too large to hold");
  HFILE file = -1;
  ULONG action = 0;
  // The file is created or replaced, with size_ passed to the open; no one else may read or write
  // it meanwhile.
  Status status = DosOpen(fullName(), file, action, size_, FILE_NORMAL,
                          OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_REPLACE_IF_EXISTS,
                          OPEN_SHARE_DENYREADWRITE | OPEN_ACCESS_WRITEONLY, nullptr, fileSystem());
  if (!status.ok()) return status;
  // Content shorter than size leaves the rest of the file as the open made it.
  const IString& bytes = content();
  // With size_ 10 and four bytes of content, only 4 bytes are written.
  const auto size = static_cast<ULONG>(std::min<std::uint64_t>(size_, bytes.length()));
  ULONG written = 0;
  if (!chunkedTransfer_) {
    status = DosWrite(file, bytes.data(), size, written, fileSystem());
  } else {
    ULONG total = 0;
    // Each call writes at most one piece, starting where the last one ended. A call that writes
    // nothing ends the loop, so it cannot repeat forever.
    while (total < size && status.ok()) {
      status = DosWrite(file, bytes.data() + total, std::min(kPiece, size - total), written,
                        fileSystem());
      if (written == 0) break;
      total += written;
    }
  }
  const Status closed = DosClose(file, fileSystem());
  return status.ok() ? closed : status;
}

Status FileEntry::useTemporaryName() {
  IString temporary;
  const Status status = DosCreateTemporaryFile(temporary, fileSystem());
  // On failure the entry parses an empty text, so its old name is cleared as well.
  parseName(status.ok() ? temporary : IString());
  return status;
}

}  // namespace morva
