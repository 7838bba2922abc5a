// FileEntry is the record of one file: its name split into parts, its size, its
// attributes and its three date-time stamps, and a buffer for its content. Entries
// are built from a name (the skeleton) or from one directory-search record and the
// directory it was found in (every file gathered). An entry built from a search
// record also remembers which object it found and where, so that deleting it
// removes that object and nothing else.
//
// Names come in three forms: a local name (drive, directory, name), a URL (only
// "file:///" and "ftp://" names are split) and a network name "\\server\path".
// Only a local name is joined into a path; for the others the full name is the
// name part alone.
#ifndef MORVA_FILES_FILE_ENTRY_H_
#define MORVA_FILES_FILE_ENTRY_H_

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "files/stamp.h"
#include "search/deletion.h"
#include "search/directory_tree.h"
#include "search/tree_search.h"
#include "services/file_services.h"
#include "values/compact_text.h"
#include "values/istring.h"

namespace morva {

enum class NameForm : std::uint8_t { local = 0, url = 1, unc = 2 };

// The pieces that make up a full name, white space at both ends already taken off:
// their concatenation is fullName(). Valid while the entry is unchanged. An entry
// of a searched tree spells its directory from the tree: then tree is set and the
// directory piece is empty.
struct FullNamePieces {
  std::array<std::string_view, 5> pieces;
  const SearchOrigin* tree = nullptr;
  std::size_t length() const;
  template <typename Visit>
  void forEach(Visit visit) const {
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      if (i == 2 && tree != nullptr) forEachDirectoryPiece(*tree, visit);
      if (!pieces[i].empty()) visit(pieces[i]);
    }
  }
};

// The plain values of an entry, kept apart so that FileEntry's copies and moves
// need name only the two members that own something.
struct FileEntryValues {
  NameForm form_ : 2 = NameForm::local;
  bool inTree_ : 1 = false;  // the directory is the origin's; none is stored
  bool noFileAccess_ : 1 = false;
  bool chunkedTransfer_ : 1 = false;
  bool contentLoaded_ : 1 = false;
  bool exists_ : 1 = false;
  bool hasRare_ : 1 = false;  // the link is the rare part (see FileEntry)
  std::uint8_t attributes_ = 0;
  // Which stamps lie outside 1980 to 2107 (bits by StampOf): their true time is in
  // the rare part, the one here is clamped to that range.
  std::uint8_t outOfRange_ = 0;
  // Local seconds since 1980-01-01 00:00:00: every stamp a search record can pack
  // (1980 to 2107), to the even second as it packs them, and the present moment,
  // to the second.
  std::uint32_t creation_ = 0;
  std::uint32_t lastAccess_ = 0;
  std::uint32_t lastWrite_ = 0;
  std::uint32_t allocatedBlocks_ = 0;  // of 512 bytes
  FileIdentity identity_;
  std::uint64_t size_ = 0;
};

// The three stamps of an entry.
enum class StampOf : std::uint8_t { creation, lastAccess, lastWrite };

class FileEntry : private FileEntryValues {
 public:
  // Every text empty; the three stamps at the present local date and time.
  FileEntry();
  // Parses name, then refreshes from the file system unless the name part holds
  // "*" or "?".
  explicit FileEntry(const IString& name);
  // The object of a search record, found in directory (empty: the name alone).
  FileEntry(const FILEFINDBUF4& record, const IString& directory);
  FileEntry(const FileEntry& other);
  FileEntry(FileEntry&& other) noexcept;
  FileEntry& operator=(const FileEntry& other);
  FileEntry& operator=(FileEntry&& other) noexcept;
  ~FileEntry();
  // A file that a search of a tree found: its directory is the origin it was found
  // in, and its text is spelled from the tree when asked for, never stored again
  // for each entry.
  static FileEntry inTree(const FoundFile& found);
  // What a search found for an entry of a tree, from which inTree() makes the same
  // entry again; valid while the entry is unchanged. A list too large for memory
  // keeps its entries on disk so.
  FoundFile found() const;

  // Looks the full name up in the file system: on success takes its stored name,
  // stamps, size and attributes; otherwise only exists and size become 0.
  void refresh();
  void applySearchRecord(const FILEFINDBUF4& record);

  // The stamp keys, of the true stamps (trueStamp).
  IString creationKey() const { return trueStamp(StampOf::creation).key(); }
  IString lastAccessKey() const { return trueStamp(StampOf::lastAccess).key(); }
  IString lastWriteKey() const { return trueStamp(StampOf::lastWrite).key(); }

  // Splits text into the name parts; replaces them all and forgets any found object.
  void parseName(IString text);
  // The drive and directory of a local name, ready for a name to be appended.
  IString directoryPrefix() const;
  // The name by which the file is shown and handed to the file services.
  IString fullName() const;
  FullNamePieces fullNamePieces() const;

  // The operations on the file the entry names. None changes the entry's stamps,
  // size, attributes or exists.
  Status remove() const;
  // The same, as one of a run of deletions that shares its open directories; after
  // a failure, keptAs is the name the file was left under in its directory when it
  // could not be put back under its own (Deletion::remove).
  Status remove(Deletion& deletion, std::string& keptAs) const;
  Status copyTo(const IString& target, ULONG option) const;
  Status moveTo(const IString& target) const;
  // Reads size bytes of the file into content.
  Status readContent();
  // Writes size bytes of content to the file, creating or replacing it.
  Status writeContent() const;
  // Points the entry at a new empty temporary file.
  Status useTemporaryName();

  NameForm form() const { return form_; }
  bool noFileAccess() const { return noFileAccess_; }
  bool chunkedTransfer() const { return chunkedTransfer_; }
  const IString& host() const { return hasRare_ ? link_.rare->host : kNone; }
  const IString& drive() const { return hasRare_ ? link_.rare->drive : kNone; }
  IString directory() const;
  IString name() const { return IString(name_.view()); }
  // The same without a copy; valid while the entry is unchanged.
  std::string_view nameView() const { return name_.view(); }
  // The first byte of the name, for a prefetch.
  const void* nameAddress() const { return name_.address(); }
  const IString& content() const { return hasRare_ ? link_.rare->content : kNone; }
  bool contentLoaded() const { return contentLoaded_; }
  bool exists() const { return exists_; }
  // The stamps as the search record holds them, which the listing shows: those
  // before 1980 as 1 January 1980, those after 2107 as its last moment.
  Stamp creation() const { return unpackStamp(creation_); }
  Stamp lastAccess() const { return unpackStamp(lastAccess_); }
  Stamp lastWrite() const { return unpackStamp(lastWrite_); }
  // A stamp as the file system has it, whatever its year (kept from 0 to 9999),
  // which the filter compares and the sort orders: a file written in 1975 comes
  // before one of 1979, and before 1980.
  Stamp trueStamp(StampOf which) const;
  std::uint64_t size() const { return size_; }
  ULONG attributes() const { return attributes_; }
  // Up to 2 TiB less 512 bytes, more than the search record of old could carry.
  std::uint64_t allocatedSize() const { return std::uint64_t{allocatedBlocks_} * 512; }
  // The object a search found for this entry; no origin when none did.
  FileIdentity identity() const { return identity_; }
  const OriginRef& origin() const { return hasRare_ ? link_.rare->origin : link_.origin; }

  void setContent(IString content) { rare().content = std::move(content); }
  void setSize(std::uint64_t size) { size_ = size; }

 private:
  // The file system the entry's object was found in; the host's for one named.
  FileSystem& fileSystem() const;
  void parseLocal(IString text);
  void parseUrl(IString text);
  void parseUnc(IString text);

  // The texts that only names with a directory of their own (not a searched
  // tree's), of the other forms or with a drive, and content transfers use. The
  // entries of a gathered tree have none of them, so they are kept out of line,
  // with the origin beside them: a million entries then carry one pointer for the
  // origin and these four texts.
  struct Rare {
    OriginRef origin;
    IString directory;
    IString host;
    IString drive;
    IString content;
    // Local seconds since 1970 of the stamps out of range, by StampOf.
    std::array<std::int64_t, 3> trueStamps{};
  };
  static const IString kNone;

  // The rare part, made (the origin moved into it) if there is none.
  Rare& rare();
  OriginRef& originRef() { return hasRare_ ? link_.rare->origin : link_.origin; }
  void setHost(IString host);
  void setDrive(IString drive);
  void setDirectory(IString directory);
  const IString& storedDirectory() const { return hasRare_ ? link_.rare->directory : kNone; }
  void setName(const IString& name) { name_ = CompactText(name.view()); }
  void setStamps(const FILEFINDBUF4& record);
  // Sets a stamp from local seconds since 1970, keeping its true time where it
  // lies outside 1980 to 2107.
  void setStamp(StampOf which, std::int64_t localSeconds);
  // The true stamp in local seconds since 1970, as setStamp() took it (to the even
  // second within 1980 to 2107).
  std::int64_t localSeconds(StampOf which) const;
  void releaseLink();
  // Takes the link of other, whose values this entry has just taken, into a link
  // that holds nothing; other keeps no origin.
  void takeLink(FileEntry& other) noexcept;

  static std::uint32_t packStamp(const Stamp& stamp);
  static Stamp unpackStamp(std::uint32_t seconds);

  CompactText name_;
  // hasRare_ tells which member is there.
  union Link {
    OriginRef origin;
    Rare* rare;
    Link() : origin() {}
    ~Link() {}
  } link_;
};

// The date of a packed date word. A word whose month is 0 or above 12, or whose
// day is 0, gives 1 January 1980; a day past the month's end its last day.
Date dateOf(FDATE word);
// The time of a packed time word, modulo a day.
TimeOfDay timeOf(FTIME word);

}  // namespace morva

#endif  // MORVA_FILES_FILE_ENTRY_H_
