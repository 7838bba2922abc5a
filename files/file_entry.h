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

#include "files/out_of_line.h"
#include "files/stamp.h"
#include "search/deletion.h"
#include "search/directory_tree.h"
#include "services/file_services.h"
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

class FileEntry {
 public:
  // Every text empty; the three stamps at the present local date and time.
  FileEntry();
  // Parses name, then refreshes from the file system unless the name part holds
  // "*" or "?".
  explicit FileEntry(const IString& name);
  // The object of a search record, found in directory (empty: the name alone).
  FileEntry(const FILEFINDBUF4& record, const IString& directory);
  // The object of a record that a search of a tree found: its directory is the
  // record's origin, and its text is spelled from the tree when asked for, never
  // stored again for each entry.
  static FileEntry inTree(const FILEFINDBUF4& record);

  // Looks the full name up in the file system: on success takes its stored name,
  // stamps, size and attributes; otherwise only exists and size become 0.
  void refresh();
  void applySearchRecord(const FILEFINDBUF4& record);

  IString creationKey() const { return creation_.key(); }
  IString lastAccessKey() const { return lastAccess_.key(); }
  IString lastWriteKey() const { return lastWrite_.key(); }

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
  const IString& host() const { return rare_ ? rare_->host : kNone; }
  const IString& drive() const { return rare_ ? rare_->drive : kNone; }
  IString directory() const;
  const IString& name() const { return name_; }
  const IString& content() const { return rare_ ? rare_->content : kNone; }
  bool contentLoaded() const { return contentLoaded_; }
  bool exists() const { return exists_; }
  const Stamp& creation() const { return creation_; }
  const Stamp& lastAccess() const { return lastAccess_; }
  const Stamp& lastWrite() const { return lastWrite_; }
  std::uint64_t size() const { return size_; }
  ULONG attributes() const { return attributes_; }
  std::uint64_t allocatedSize() const { return allocatedSize_; }
  // The object a search found for this entry; no origin when none did.
  FileIdentity identity() const { return FileIdentity{device_, inode_, birth_}; }
  const OriginRef& origin() const { return origin_; }

  void setContent(IString content) { rare().content = std::move(content); }
  void setSize(std::uint64_t size) { size_ = size; }

 private:
  void parseLocal(IString text);
  void parseUrl(IString text);
  void parseUnc(IString text);

  // The texts that only names of the other forms, names with a drive and content
  // transfers use. The entries of a gathered tree have none of them, so they are
  // kept out of line: a million entries then carry one pointer instead of three.
  struct Rare {
    IString host;
    IString drive;
    IString content;
  };
  static const IString kNone;
  Rare& rare() { return rare_.make(); }
  void setHost(IString host);
  void setIdentity(const FileIdentity& identity);
  void setDrive(IString drive);

  NameForm form_ = NameForm::local;
  bool inTree_ = false;  // the directory is origin_'s; directory_ is empty
  bool noFileAccess_ = false;
  bool chunkedTransfer_ = false;
  bool contentLoaded_ = false;
  bool exists_ = false;
  ULONG attributes_ = 0;
  // The identity of the found object, in three fields so that the device number
  // fills what would be padding: device numbers of this host are 32 bits wide (a
  // 12-bit major and a 20-bit minor number).
  std::uint32_t device_ = 0;
  IString directory_;
  IString name_;
  OutOfLine<Rare> rare_;
  Stamp creation_;
  Stamp lastAccess_;
  Stamp lastWrite_;
  std::uint64_t size_ = 0;
  std::uint64_t allocatedSize_ = 0;
  std::uint64_t inode_ = 0;
  std::uint64_t birth_ = 0;
  OriginRef origin_;
};

// The date of a packed date word. A word whose month is 0 or above 12, or whose
// day is 0, gives 1 January 1980; a day past the month's end its last day.
Date dateOf(FDATE word);
// The time of a packed time word, modulo a day.
TimeOfDay timeOf(FTIME word);

}  // namespace morva

#endif  // MORVA_FILES_FILE_ENTRY_H_
