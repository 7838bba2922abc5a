#include "search/tree_search.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "host/host_path.h"
#include "host/local_time.h"
#include "host/process.h"
#include "values/istring.h"
#include "values/wildcard.h"

namespace morva {

namespace {

constexpr ULONG kRestrictingAttributes = FILE_HIDDEN | FILE_SYSTEM | FILE_DIRECTORY;

}  // namespace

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

bool maskAdmits(ULONG mask, ULONG attributes) {
  const ULONG mustHave = (mask >> 8) & (kRestrictingAttributes | FILE_READONLY | FILE_ARCHIVED);
  return (attributes & kRestrictingAttributes & ~mask) == 0 && (attributes & mustHave) == mustHave;
}

bool carriesName(std::string_view name) {
  return !name.empty() && name.find('\\') == std::string_view::npos &&
         !IString::isWhiteSpace(name.back());
}

namespace {

// What a search hands over of a file.
FoundFile foundFile(const ObjectInfo& info, std::string_view name, const OriginRef& origin) {
  return FoundFile{name,
                   attributesOf(info, false),
                   info.size,
                   info.allocated,
                   localSecondsOf(info.lastWrite),
                   localSecondsOf(info.lastAccess),
                   info.hasBirth ? localSecondsOf(info.birth) : 0,
                   info.hasBirth,
                   info.identity,
                   origin};
}

}  // namespace

Status TreeSearch::openRoot(std::string_view programText, OriginRef& root) {
  std::string hostPath = "/";
  if (!programText.empty()) {
    if (Status status = hostPathOf(programText, hostPath); !status.ok()) return status;
  }
  FileSystem::Directory directory = FileSystem::kNone;
  if (Status status = fileSystem_.openNamed(hostPath, directory); !status.ok()) return status;
  DirectoryRef opened = open_.adopt(directory);
  ObjectInfo info;
  if (Status status = fileSystem_.statDirectory(directory, info); !status.ok()) return status;
  // Leading blanks are no part of a full name.
  while (!programText.empty() && IString::isWhiteSpace(programText.front())) {
    programText.remove_prefix(1);
  }
  // Where the host cannot name it so, a shortage of descriptors has no way out.
  std::string pathWithoutLinks;
  if (!fileSystem_.pathOf(directory, pathWithoutLinks).ok()) pathWithoutLinks.clear();
  root = makeRoot(fileSystem_, std::move(hostPath), std::string(programText), info.identity,
                  std::move(pathWithoutLinks));
  open_.remember(root, std::move(opened));
  return Status();
}

namespace {

// Keeps the candidates of each batch the host reads and puts their names into
// pieces of stat calls, handing each on as it fills. Beyond read.inReadOrderFrom
// candidates the read keeps none of the names itself.
class Candidates : public ReadProgress {
 public:
  Candidates(std::string_view pattern, bool directories, DirectoryRead& read,
             const std::function<void(StatPiece&)>& statLater)
      : pattern_(pattern), directories_(directories), read_(read), statLater_(statLater) {}

  void batchRead(DirectoryNames& names) override {
    using Type = DirectoryNames::Type;
    const std::size_t mask = read_.pieceSize() - 1;
    std::size_t kept = kept_;
    for (std::size_t i = kept_; i < names.items.size(); ++i) {
      DirectoryNames::Item item = names.items[i];
      const std::string_view name = names.nameOf(item);
      // Hidden objects are answers to no search of the program's, nor are what the
      // directory already tells is a system object.
      if (name.front() == '.' || item.type == Type::other) continue;
      const bool marked = item.type != Type::directory && wildcardMatches(pattern_, name);
      const bool maybeDirectory =
          directories_ && (item.type == Type::directory || item.type == Type::unknown);
      if (!marked && !maybeDirectory) continue;
      if (name.size() > kLongestName || !carriesName(name)) {
        read_.leftAlone.emplace_back(name);
        continue;
      }
      item.position = static_cast<std::uint32_t>(candidates_++);
      if ((item.position & mask) == 0) read_.pieces.emplace_back();
      StatPiece& piece = read_.pieces.back();
      piece.names.append(name);
      piece.names.push_back('\0');
      piece.marked.push_back(marked);
      if (!read_.inReadOrder) names.items[kept++] = item;
      if ((candidates_ & mask) == 0) statLater_(piece);
    }
    if (candidates_ > read_.inReadOrderFrom) read_.inReadOrder = true;
    if (read_.inReadOrder) {
      names.items.clear();
      names.bytes.clear();
      kept = 0;
    }
    names.items.resize(kept);
    kept_ = kept;
  }

  // Hands on the last piece, when it is not full.
  void finish() {
    if ((candidates_ & (read_.pieceSize() - 1)) != 0) statLater_(read_.pieces.back());
  }

 private:
  std::string_view pattern_;
  bool directories_;
  DirectoryRead& read_;
  const std::function<void(StatPiece&)>& statLater_;
  std::size_t kept_ = 0;        // items of names kept
  std::size_t candidates_ = 0;  // of the whole read
};

}  // namespace

void TreeSearch::read(const SearchOrigin& directory, std::string_view pattern, bool directories,
                      DirectoryRead& read, const std::function<void(StatPiece&)>& statLater) {
  read.directory = open_.open(directory, read.status);
  if (!read.directory) return;
  Candidates candidates(pattern, directories, read, statLater);
  read.status = fileSystem_.readNames(read.directory->get(), read.names, &candidates);
  if (!read.status.ok()) return;
  candidates.finish();
  std::sort(
      read.leftAlone.begin(), read.leftAlone.end(),
      [](const std::string& a, const std::string& b) { return IString::compareBytes(a, b) < 0; });
  if (read.inReadOrder) {
    std::string().swap(read.names.bytes);
    std::vector<DirectoryNames::Item>().swap(read.names.items);
  } else {
    read.names.sort();
  }
}

bool TreeSearch::requestsWait(const SearchOrigin& directory) {
  Status status;
  const DirectoryRef open = open_.open(directory, status);
  return open && fileSystem_.requestsWait(open->get());
}

const Status& StatPiece::failureAt(std::size_t place) const {
  for (const auto& [at, status] : failures) {
    if (at == place) return status;
  }
  static const Status kNone;
  return kNone;
}

void TreeSearch::stat(const DirectoryRead& read, StatPiece& piece) {
  piece.infos.reserve(read.pieceSize());
  piece.found.reserve(read.pieceSize());
  const char* const end = piece.names.data() + piece.names.size();
  for (const char* name = piece.names.data(); name < end; name += std::strlen(name) + 1) {
    ObjectInfo& info = piece.infos.emplace_back();
    const Status status = fileSystem_.statAt(read.directory->get(), name, info);
    if (status.ok()) {
      piece.found.push_back(StatPiece::present);
    } else if (status.code() == ERROR_FILE_NOT_FOUND) {
      // Gone since the directory was read: no answer.
      piece.found.push_back(StatPiece::gone);
    } else {
      piece.failures.emplace_back(static_cast<std::uint32_t>(piece.found.size()), status);
      piece.found.push_back(StatPiece::failed);
    }
  }
}

void TreeSearch::deliver(const OriginRef& directory, DirectoryRead& read, bool directories,
                         FoundObjects& found) {
  for (const std::string& name : read.leftAlone)
    found.leftAlone(name);
  if (read.inReadOrder) {
    deliverInReadOrder(directory, read, directories, found);
    return;
  }
  const std::vector<DirectoryNames::Item>& items = read.names.items;
  // The items are in byte order, their names and what the stat calls told in the
  // order read: fetching a few items ahead keeps a large directory from waiting on
  // memory for each.
  constexpr std::size_t kAhead = 16;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // Written out here: a function that only prefetches is taken for one without
    // effect, and its calls are dropped.
    if (i + kAhead < items.size()) {
      const DirectoryNames::Item& later = items[i + kAhead];
      const StatPiece& piece = read.pieceOf(later);
      __builtin_prefetch(read.names.cNameOf(later));
      __builtin_prefetch(&piece.infos[read.placeOf(later)]);
      __builtin_prefetch(&piece.found[read.placeOf(later)]);
    }
    const DirectoryNames::Item& item = items[i];
    const StatPiece& piece = read.pieceOf(item);
    const std::size_t at = read.placeOf(item);
    const std::string_view name = read.names.nameOf(item);
    if (piece.found[at] != StatPiece::present) {
      if (piece.found[at] == StatPiece::failed) found.lookupFailed(name, piece.failureAt(at));
      continue;
    }
    const ObjectInfo& info = piece.infos[at];
    if (info.kind == ObjectInfo::Kind::directory) {
      // "." and ".." were left out with the other hidden names when read.
      if (directories) {
        found.directory(makeChild(directory, name, info.identity), name);
      }
    } else if (info.kind != ObjectInfo::Kind::other && piece.marked[at]) {
      found.file(foundFile(info, name, directory));
    }
  }
}

namespace {
constexpr std::size_t kPiecesBetweenGivingBack = 256;
}  // namespace

void TreeSearch::deliverInReadOrder(const OriginRef& directory, DirectoryRead& read,
                                    bool directories, FoundObjects& found) {
  struct Subdirectory {
    std::string name;
    FileIdentity identity;
  };
  std::vector<Subdirectory> subdirectories;
  std::size_t files = 0;
  std::size_t handed = 0;
  for (StatPiece& piece : read.pieces) {
    const char* name = piece.names.data();
    for (std::size_t at = 0; at < piece.infos.size(); ++at) {
      const std::string_view text(name);
      name += text.size() + 1;
      if (piece.found[at] != StatPiece::present) {
        if (piece.found[at] == StatPiece::failed) found.lookupFailed(text, piece.failureAt(at));
        continue;
      }
      const ObjectInfo& info = piece.infos[at];
      if (info.kind == ObjectInfo::Kind::directory) {
        if (directories) subdirectories.push_back({std::string(text), info.identity});
      } else if (info.kind != ObjectInfo::Kind::other && piece.marked[at]) {
        found.file(foundFile(info, text, directory));
        ++files;
      }
    }
    // Handed over: let go of the piece (a string assigned an empty one would keep
    // its storage).
    StatPiece().swap(piece);
    // The pieces were made on other threads, whose heaps would keep them; as many
    // bytes again become the entries here.
    if (++handed % kPiecesBetweenGivingBack == 0) giveBackFreeMemory();
  }
  read.pieces.clear();
  giveBackFreeMemory();
  found.putFilesInOrder(files);
  // The directories in byte order, as they become nodes: the tree numbers them so.
  std::sort(subdirectories.begin(), subdirectories.end(),
            [](const Subdirectory& a, const Subdirectory& b) {
              return IString::compareBytes(a.name, b.name) < 0;
            });
  for (const Subdirectory& subdirectory : subdirectories) {
    found.directory(makeChild(directory, subdirectory.name, subdirectory.identity),
                    subdirectory.name);
  }
}

Status TreeSearch::search(const OriginRef& searched, std::string_view pattern, bool directories,
                          FoundObjects& found) {
  // Held here: what found is given may move the caller's reference.
  const OriginRef directory = searched;
  DirectoryRead scan;
  scan.inReadOrderFrom = found.filesInReadOrderFrom();
  read(*directory, pattern, directories, scan, [&](StatPiece& piece) { stat(scan, piece); });
  if (!scan.status.ok()) return scan.status;
  deliver(directory, scan, directories, found);
  return Status();
}

}  // namespace morva
