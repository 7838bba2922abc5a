// The directory search of the file services: DosFindFirst, DosFindNext and
// DosFindClose, on the host's file system.

#include <cstring>
#include <memory>
#include <string>

#include "host/host_path.h"
#include "host/local_time.h"
#include "host/posix_file_system.h"
#include "search/directory_tree.h"
#include "search/tree_search.h"
#include "services/file_services.h"
#include "values/wildcard.h"

namespace morva {

namespace {

// Fills record with the object name found in origin.
void fillRecord(FILEFINDBUF4& record, const ObjectInfo& info, ULONG attributes,
                std::string_view name, const OriginRef& origin) {
  record.oNextEntryOffset = 0;
  PackedStamp stamp = packLocalTime(info.lastWrite);
  record.fdateLastWrite.word = stamp.date;
  record.ftimeLastWrite.word = stamp.time;
  stamp = packLocalTime(info.lastAccess);
  record.fdateLastAccess.word = stamp.date;
  record.ftimeLastAccess.word = stamp.time;
  stamp = info.hasBirth ? packLocalTime(info.birth) : PackedStamp{};
  record.fdateCreation.word = stamp.date;
  record.ftimeCreation.word = stamp.time;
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

struct Search {
  std::unique_ptr<TreeSearch> tree;
  DirectoryRef directory;
  OriginRef origin;
  DirectoryNames names;
  std::size_t next = 0;
  std::string pattern;
  ULONG mask = 0;
};

// The one search of HDIR_SYSTEM, as the services promise: DosFindFirst on it ends
// the one before. Nothing else of the program keeps state here.
struct SearchState {
  PosixFileSystem fileSystem;
  Search active;  // no directory while none is open
};

SearchState& searchState() {
  static SearchState state;
  return state;
}

// Fills the record with the next entry of the active search that the pattern and
// the mask admit.
Status findNextMatch(FileSystem& fileSystem, Search& search, FILEFINDBUF4& record, ULONG& count) {
  count = 0;
  using Type = DirectoryNames::Type;
  while (search.next < search.names.items.size()) {
    const DirectoryNames::Item& item = search.names.items[search.next++];
    const std::string_view name = search.names.nameOf(item);
    if (name.size() >= sizeof record.achName || !carriesName(name)) continue;
    const bool hidden = name.front() == '.';
    // What the directory already tells of the object, to spare the stat call.
    const ULONG told = (hidden ? FILE_HIDDEN : 0) |
                       (item.type == Type::directory ? FILE_DIRECTORY : 0) |
                       (item.type == Type::other ? FILE_SYSTEM : 0);
    if (item.type != Type::unknown && !maskAdmits(search.mask, told)) continue;
    if (!wildcardMatches(search.pattern, name)) continue;
    ObjectInfo info;
    // An entry gone since the directory was read is passed over.
    if (!fileSystem.statAt(search.directory->get(), search.names.cNameOf(item), info).ok()) {
      continue;
    }
    const ULONG attributes = attributesOf(info, hidden);
    if (!maskAdmits(search.mask, attributes)) continue;
    fillRecord(record, info, attributes, name, search.origin);
    count = 1;
    return Status();
  }
  return Status(ERROR_NO_MORE_FILES, "no more files");
}

}  // namespace

Status DosFindFirst(const IString& fileSpec, HDIR& handle, ULONG attributeMask,
                    FILEFINDBUF4& record, ULONG recordLength, ULONG& count, ULONG infoLevel) {
  SearchState& state = searchState();
  state.active = Search{};
  count = 0;
  if (handle != HDIR_SYSTEM) return Status(ERROR_INVALID_HANDLE, "invalid search handle");
  if (infoLevel != FIL_STANDARD && infoLevel != FIL_QUERYEASIZE) {
    return Status(ERROR_INVALID_LEVEL, "invalid information level");
  }
  if (recordLength < sizeof(FILEFINDBUF4)) return Status(ERROR_BUFFER_OVERFLOW, "record too small");
  const std::string_view searchText = fileSpec.view();
  if (beginsWithDrive(searchText)) return Status(ERROR_INVALID_DRIVE, kNoDrives);

  // The directory before the last "\" (empty: the root), or the current one.
  const std::size_t cut = fileSpec.findLast('\\');
  const std::string_view directoryText = searchText.substr(0, cut == 0 ? 0 : cut - 1);
  Search search;
  search.pattern = std::string(searchText.substr(cut));
  search.mask = attributeMask;
  search.tree = std::make_unique<TreeSearch>(state.fileSystem);
  Status status =
      search.tree->openRoot(cut == 0 ? std::string_view(".") : directoryText, search.origin);
  if (!status.ok()) return status;
  search.directory = search.tree->openDirectory(search.origin, status);
  if (!status.ok()) return status;
  if (status = state.fileSystem.readNames(search.directory->get(), search.names, nullptr);
      !status.ok()) {
    return status;
  }
  search.names.sort();
  state.active = std::move(search);
  return findNextMatch(state.fileSystem, state.active, record, count);
}

Status DosFindNext(HDIR handle, FILEFINDBUF4& record, ULONG recordLength, ULONG& count) {
  count = 0;
  SearchState& state = searchState();
  if (handle != HDIR_SYSTEM || !state.active.directory) {
    return Status(ERROR_INVALID_HANDLE, "invalid search handle");
  }
  if (recordLength < sizeof(FILEFINDBUF4)) return Status(ERROR_BUFFER_OVERFLOW, "record too small");
  return findNextMatch(state.fileSystem, state.active, record, count);
}

Status DosFindClose(HDIR handle) {
  SearchState& state = searchState();
  if (handle != HDIR_SYSTEM || !state.active.directory) {
    return Status(ERROR_INVALID_HANDLE, "invalid search handle");
  }
  state.active = Search{};
  return Status();
}

}  // namespace morva
