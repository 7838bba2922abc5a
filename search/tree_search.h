// The search of a tree of directories through a FileSystem: the directory the
// program names is opened as the host resolves it; every directory found below it
// is reached again from it, one name at a time (directory_tree.h). Each directory
// is read once, in ascending byte order of its names, and each object that can be
// an answer costs one stat call relative to the open directory.
//
// What a search returns, as the directory search of the file services does: only
// objects that are neither hidden (a name that begins with ".") nor system objects
// (neither file, directory nor symbolic link); plain files and symbolic links whose
// names match the pattern as files, and, when asked for, directories (whatever
// their names) as directories. Symbolic links are never followed. A name that the
// program's form cannot carry (holding "\" or ending in white space) and a name of
// 256 bytes or more are never returned.
#ifndef MORVA_SEARCH_TREE_SEARCH_H_
#define MORVA_SEARCH_TREE_SEARCH_H_

#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/file_system.h"
#include "search/attributes.h"
#include "search/directory_cache.h"
#include "search/directory_tree.h"
#include "values/status.h"

namespace morva {

// The longest name a search returns: the file services' record holds 255 bytes
// and a zero.
inline constexpr std::size_t kLongestName = 255;

// A file a search found, as the list keeps it: what the stat call told, its stamps
// in local time to the second, whatever their year (the packed words of the file
// services' record hold 1980 to 2107 only), and the directory it was found in.
// Valid while the call that hands it over lasts.
struct FoundFile {
  std::string_view name;
  ULONG attributes;
  std::uint64_t size;
  std::uint64_t allocated;  // bytes
  // Seconds since 1970-01-01 00:00:00 local time.
  std::int64_t lastWrite;
  std::int64_t lastAccess;
  std::int64_t creation;  // where hasCreation
  bool hasCreation;       // the file system keeps birth times
  FileIdentity identity;
  const OriginRef& origin;
};

// Receives what a search of one directory finds, in ascending byte order. A
// receiver may take the files of a large directory in the order the directory
// was read instead, and put them in byte order itself: then none of what the
// stat calls told need wait for the last of them, and a directory of a million
// files is not held twice.
class FoundObjects {
 public:
  static constexpr std::size_t kNever = static_cast<std::size_t>(-1);

  virtual ~FoundObjects() = default;
  virtual void file(const FoundFile& found) = 0;
  virtual void directory(const OriginRef& found, std::string_view name) = 0;
  // An object of the directory that may be an answer and could not be looked up,
  // for another reason than being gone: a dead mount (ENOTCONN), a directory that
  // can be read but not searched (EACCES), EIO, ESTALE. In its place in the order.
  virtual void lookupFailed(std::string_view /*name*/, const Status& /*status*/) {}
  // An object of the directory that would be an answer but whose name the
  // program's form cannot carry (carriesName): it is left alone. Before the
  // directory's other answers, in byte order.
  virtual void leftAlone(std::string_view /*name*/) {}
  // A directory with more candidates than this hands its files over in the order
  // read, then calls putFilesInOrder; its directories still come in byte order,
  // after its files.
  virtual std::size_t filesInReadOrderFrom() const { return kNever; }
  // The last count files handed over are to be put in byte order of their names.
  virtual void putFilesInOrder(std::size_t /*count*/) {}
};

// The stat calls of a run of a directory's candidates, in the order the directory
// gave them: that order is the one the file system keeps them in, and stat'ing in
// it costs the least.
struct StatPiece {
  // Candidates in a piece, 2 to the power kShift, unless the read says otherwise;
  // the last piece may hold fewer.
  static constexpr unsigned kShift = 8;

  // What a stat call found of a candidate.
  enum Found : std::uint8_t { gone, present, failed };

  std::string names;                 // its candidates' names, each followed by a zero byte
  std::vector<std::uint8_t> marked;  // the name matches the pattern
  std::vector<ObjectInfo> infos;
  std::vector<std::uint8_t> found;  // a Found for each
  // The failures of the candidates found failed, by place, in the order made: rare.
  std::vector<std::pair<std::uint32_t, Status>> failures;

  const Status& failureAt(std::size_t place) const;
  void swap(StatPiece& other) noexcept {
    names.swap(other.names);
    marked.swap(other.marked);
    infos.swap(other.infos);
    found.swap(other.found);
    failures.swap(other.failures);
  }
};

// One directory of a search, read and not yet delivered: its names that may be
// answers, in byte order, and the stat calls of the candidates, a piece at a
// time, in the order they were read (an item's position is its place in that
// order), each marked in its piece when it matches the pattern.
struct DirectoryRead {
  // Set before the read: how many candidates a piece of stat calls holds (2 to the
  // power pieceShift: an item's piece and place in it are a shift and a mask).
  unsigned pieceShift = StatPiece::kShift;
  // Beyond this many candidates the read keeps no names of its own: the pieces
  // hold them, and the files are handed over in the order read
  // (FoundObjects::filesInReadOrderFrom).
  std::size_t inReadOrderFrom = FoundObjects::kNever;

  Status status;
  bool inReadOrder = false;  // the read went beyond inReadOrderFrom
  DirectoryRef directory;
  // Only the candidates are among its items, in byte order once read; none when
  // the read is in read order.
  DirectoryNames names;
  // The names that would be candidates but cannot be carried, in byte order once
  // read: rare.
  std::vector<std::string> leftAlone;
  // Pieces are added while the directory is read; those added stay where they are.
  std::deque<StatPiece> pieces;

  // Where the stat call of item left what it told.
  const StatPiece& pieceOf(const DirectoryNames::Item& item) const {
    return pieces[item.position >> pieceShift];
  }
  // Where in its piece.
  std::size_t placeOf(const DirectoryNames::Item& item) const {
    return item.position & ((std::size_t{1} << pieceShift) - 1);
  }
  std::size_t pieceSize() const { return std::size_t{1} << pieceShift; }
};

class TreeSearch {
 public:
  explicit TreeSearch(FileSystem& fileSystem) : fileSystem_(fileSystem), open_(fileSystem) {}

  // Opens the directory that the program names by programText ("." the working
  // directory, empty the root of the host) and makes it the root of a tree.
  // A text with a drive names nothing here: ERROR_INVALID_DRIVE.
  Status openRoot(std::string_view programText, OriginRef& root);
  // Searches one directory of the tree for files whose names match pattern and,
  // with directories, for the directories in it: read(), stat() and deliver() in
  // turn.
  Status search(const OriginRef& directory, std::string_view pattern, bool directories,
                FoundObjects& found);

  // The search in three steps, so that several threads can share the first two.
  // Opens and reads directory, keeping the names that may be answers, and hands
  // each piece of their stat calls to statLater as soon as its names are read
  // (statLater may make the calls at once).
  void read(const SearchOrigin& directory, std::string_view pattern, bool directories,
            DirectoryRead& read, const std::function<void(StatPiece&)>& statLater);
  // Makes the stat calls of piece, a piece of read.
  void stat(const DirectoryRead& read, StatPiece& piece);
  // Hands the answers of a directory read and stat'ed to found, in order, on the
  // caller's thread: directories become nodes of the tree below directory. What
  // is handed over is let go of on the way.
  void deliver(const OriginRef& directory, DirectoryRead& read, bool directories,
               FoundObjects& found);

  // Whether the file system of directory makes each request wait (see
  // FileSystem::requestsWait); false when it cannot be opened.
  bool requestsWait(const SearchOrigin& directory);
  // How many directories the search keeps open for the next ones below them.
  void keepOpen(std::size_t directories) { open_.keepOpen(directories); }
  // The open directory of a node of a tree this search opened.
  DirectoryRef openDirectory(const OriginRef& directory, Status& status) {
    return open_.open(directory, status);
  }

 private:
  void deliverInReadOrder(const OriginRef& directory, DirectoryRead& read, bool directories,
                          FoundObjects& found);

  FileSystem& fileSystem_;
  DirectoryCache open_;
};

// Attributes of an object: read-only when its owner may not write it, hidden for a
// dot-name, directory, and system for what is neither file, directory nor link.
ULONG attributesOf(const ObjectInfo& info, bool hidden);
// Whether an object of these attributes is an answer to a search with mask.
bool maskAdmits(ULONG mask, ULONG attributes);
// Whether the program's form can carry name: no "\" in it, no white space at its end.
bool carriesName(std::string_view name);

}  // namespace morva

#endif  // MORVA_SEARCH_TREE_SEARCH_H_
