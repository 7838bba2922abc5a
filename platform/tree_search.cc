/*
 * Searches one directory in three steps that can run apart. read lists the names and keeps the
 * candidates, stat looks up one range of them, and deliver turns the results into file records and
 * child origins, in candidate order. A DirectoryRead is written only by read and then only read;
 * each StatPiece belongs to one range. search runs the three steps in turn on one thread, and
 * openRoot makes the origin a search starts from.
 */
#include "platform/tree_search.h"

#include <cstring>
#include <vector>

#include "platform/file_services.h"
#include "platform/host_path.h"
#include "platform/istring.h"
#include "platform/local_time.h"
#include "platform/wildcard.h"

namespace morva {

namespace {

// Attributes that exclude an object unless the low bits of the search mask allow them.
constexpr ULONG kRestrictingAttributes = FILE_HIDDEN | FILE_SYSTEM | FILE_DIRECTORY;

bool isDotName(std::string_view name) {
  return name == "." || name == "..";
}

}  // namespace

// Kind::other gives FILE_SYSTEM, and an owner without write permission gives FILE_READONLY. Hidden
// comes only from the caller, and FILE_ARCHIVED is never set here.
ULONG attributesOf(const ObjectInfo& info, bool hidden) {
  ULONG attributes = hidden ? FILE_HIDDEN : 0;
  if (info.kind == ObjectInfo::Kind::directory) {
    attributes |= FILE_DIRECTORY;
  } else if (info.kind == ObjectInfo::Kind::other) {
    attributes |= FILE_SYSTEM;
  }
  if (!info.ownerMayWrite) attributes |= FILE_READONLY;
  return attributes;
}

// Bits shifted up by 8 name attributes the object must have. Example: FILE_DIRECTORY |
// FILE_DIRECTORY << 8 admits a directory, but rejects a plain file, which lacks the required bit,
// and a hidden directory, because FILE_HIDDEN is not allowed.
bool maskAdmits(ULONG mask, ULONG attributes) {
  const ULONG mustHave = (mask >> 8) & (kRestrictingAttributes | FILE_READONLY | FILE_ARCHIVED);
  return (attributes & kRestrictingAttributes & ~mask) == 0 && (attributes & mustHave) == mustHave;
}

// Refuses empty names, names holding a backslash (the program's directory separator) and names
// ending in white space.
bool carriesName(std::string_view name) {
  return !name.empty() && name.find('\\') == std::string_view::npos &&
         !IString::isWhiteSpace(name.back());
}

// Expects a name shorter than achName, which read ensures, so cchName fits its byte. Every field
// is assigned, so one record can be reused; with no birth time the creation words are zero.
void fillRecord(FILEFINDBUF4& record, const ObjectInfo& info, ULONG attributes,
                std::string_view name, const OriginRef& origin) {
  record.oNextEntryOffset = 0;
  PackedStamp stamp = packLocalTime(info.lastWrite);
  record.fdateLastWrite = stamp.date;
  record.ftimeLastWrite = stamp.time;
  stamp = packLocalTime(info.lastAccess);
  record.fdateLastAccess = stamp.date;
  record.ftimeLastAccess = stamp.time;
  stamp = info.hasBirth ? packLocalTime(info.birth) : PackedStamp{};
  record.fdateCreation = stamp.date;
  record.ftimeCreation = stamp.time;
  record.cbFile = info.size;
  record.cbFileAlloc = info.allocated;
  record.attrFile = attributes;
  record.cbList = 0;
  record.cchName = static_cast<std::uint8_t>(name.size());
  std::memcpy(record.achName, name.data(), name.size());
  record.achName[name.size()] = '\0';
  record.identity = info.identity;
  record.origin = origin;
}

// Empty text opens the host's root. The host path comes from the text as given; only the name the
// root keeps loses its leading blanks.
Status TreeSearch::openRoot(std::string_view programText, OriginRef& root) {
  std::string hostPath = "/";
  if (!programText.empty()) {
    if (Status status = hostPathOf(programText, hostPath); !status.ok()) return status;
  }
  FileSystem::Directory directory = FileSystem::kNone;
  if (Status status = fileSystem_.openNamed(hostPath, directory); !status.ok()) return status;
  auto opened = std::make_shared<OpenDirectory>(fileSystem_, directory);
  ObjectInfo info;
  if (Status status = fileSystem_.statDirectory(directory, info); !status.ok()) return status;
  // Leading blanks are no part of a full name.
  while (!programText.empty() && IString::isWhiteSpace(programText.front())) {
    programText.remove_prefix(1);
  }
  root = makeRoot(fileSystem_, std::move(hostPath), std::string(programText), info.identity);
  open_.remember(root, std::move(opened));
  return Status();
}

void TreeSearch::read(const SearchOrigin& directory, std::string_view pattern, bool directories,
                      DirectoryRead& read) {
  read.directory = open_.open(directory, read.status);
  if (!read.directory) return;
  DirectoryNames& names = read.names;
  if (read.status = fileSystem_.readNames(read.directory->get(), names); !read.status.ok()) return;
  // The candidates are kept in place, and only they are sorted.
  using Type = DirectoryNames::Type;
  std::size_t kept = 0;
  // Items are taken by copy, so marked can be set before the item is written back at slot kept,
  // which never passes the slot being read.
  for (DirectoryNames::Item item : names.items) {
    const std::string_view name = names.nameOf(item);
    // Hidden objects are answers to no search of the program's, nor are what the
    // directory already tells is a system object.
    if (name.front() == '.' || item.type == Type::other) continue;
    // achName needs a byte for the terminator, so a name of 256 bytes or more is dropped.
    if (name.size() >= sizeof FILEFINDBUF4::achName || !carriesName(name)) continue;
    item.marked = item.type != Type::directory && wildcardMatches(pattern, name);
    // An unknown type stays a candidate when directories are wanted, since only stat can tell
    // whether it is one.
    const bool maybeDirectory =
        directories && (item.type == Type::directory || item.type == Type::unknown);
    if (item.marked || maybeDirectory) names.items[kept++] = item;
  }
  names.items.resize(kept);
  names.sort();
}

// Writes only its own slots, indexed from piece.begin, so pieces over disjoint ranges of one read
// can run on different threads.
void TreeSearch::stat(const DirectoryRead& read, StatPiece& piece) {
  piece.infos.resize(piece.end - piece.begin);
  piece.present.resize(piece.end - piece.begin);
  for (std::size_t i = piece.begin; i < piece.end; ++i) {
    // An object gone since the directory was read is no answer.
    const char* name = read.names.cNameOf(read.names.items[i]);
    piece.present[i - piece.begin] =
        fileSystem_.statAt(read.directory->get(), name, piece.infos[i - piece.begin]).ok();
  }
}

void TreeSearch::deliver(const OriginRef& directory, const DirectoryRead& read,
                         const StatPiece& piece, bool directories, FoundObjects& found) {
  // record is overwritten for each file, so found.file must copy whatever it keeps.
  FILEFINDBUF4 record;
  for (std::size_t i = piece.begin; i < piece.end; ++i) {
    if (!piece.present[i - piece.begin]) continue;
    const ObjectInfo& info = piece.infos[i - piece.begin];
    const std::string_view name = read.names.nameOf(read.names.items[i]);
    // A directory is delivered as a child origin whatever its mark, but only when directories are
    // wanted. Kind::other objects are never delivered, and files only when read marked them.
    if (info.kind == ObjectInfo::Kind::directory) {
      if (directories && !isDotName(name)) {
        found.directory(makeChild(directory, name, info.identity), name);
      }
    } else if (info.kind != ObjectInfo::Kind::other && read.names.items[i].marked) {
      fillRecord(record, info, attributesOf(info, false), name, directory);
      found.file(record);
    }
  }
}

Status TreeSearch::search(const OriginRef& searched, std::string_view pattern, bool directories,
                          FoundObjects& found) {
  // Held here: what found is given may move the caller's reference.
  const OriginRef directory = searched;
  DirectoryRead scan;
  read(*directory, pattern, directories, scan);
  if (!scan.status.ok()) return scan.status;
  StatPiece all{0, scan.candidates(), {}, {}};
  stat(scan, all);
  deliver(directory, scan, all, directories, found);
  return Status();
}

}  // namespace morva
