// The directory search: DosFindFirst, DosFindNext, DosFindClose.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/directory_access.h"
#include "platform/file_services.h"
#include "platform/host_path.h"
#include "platform/local_time.h"
#include "platform/wildcard.h"

namespace morva {

namespace {

// One read of a directory: its names, sorted in ascending byte order.
struct Listing {
  // head packs the first eight bytes of the name, padded with zeros, as a big-endian number, so
  // comparing heads orders names as comparing bytes does: "a.log" gives 0x612E6C6F67000000.
  struct Item {
    std::uint64_t head;  // the first eight bytes, big-endian: most comparisons end here
    // Where the name starts in names, and its length without the zero byte that follows it.
    std::uint32_t offset;
    std::uint32_t length;
    unsigned char type;  // d_type
  };
  // origin is the node for the directory read, directory its open descriptor, and names holds
  // every name back to back, each followed by its zero byte.
  OriginRef origin;
  DirectoryRef directory;
  std::string names;
  std::vector<Item> items;

  std::string_view nameOf(const Item& item) const {
    return {names.data() + item.offset, item.length};
  }
};

// next indexes the listing's sorted items, so DosFindNext resumes where the last match left off.
struct Search {
  std::shared_ptr<Listing> listing;
  std::size_t next = 0;
  std::string pattern;
  ULONG mask = 0;
  std::string directoryText;
  // What names a directory found here: the directory's text and "\", or nothing
  // when the search text held no "\".
  std::string namePrefix;
};

// reusable lets a DosFindFirst that directly follows DosFindClose on the same directory skip
// reading it again.
struct SearchState {
  Search active;  // the one search of HDIR_SYSTEM; no listing when none is open
  // The read of the search that DosFindClose ended, while no other call followed.
  std::shared_ptr<Listing> reusable;
};

SearchState& searchState() {
  // One state for the whole process, made on first use.
  static SearchState state;
  return state;
}

// Mirrors the record layout getdents64 fills; d_name runs to a zero byte within d_reclen, which
// also covers any padding.
struct LinuxDirent64 {
  std::uint64_t d_ino;
  std::int64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[1];
};

Status readListing(Listing& listing) {
  const int fd = listing.directory->fd();
  // A descriptor read once stands at the directory's end; rewinding it lets a second read list
  // every entry again.
  if (listing.directory->wasRead && ::lseek(fd, 0, SEEK_SET) != 0) {
    return Status::fromErrno(errno);
  }
  listing.directory->wasRead = true;
  // One 64 KiB buffer is reused for every read; alignas(8) keeps each record's 64-bit fields
  // aligned.
  alignas(8) static char buffer[64 * 1024];
  for (;;) {
    const long got = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
    // Zero bytes read means the whole directory has been listed.
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      return Status::fromErrno(errno);
    }
    for (long at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const LinuxDirent64*>(buffer + at);
      // Records vary in length, so the walk advances by each record's own d_reclen.
      at += entry->d_reclen;
      const std::size_t length = std::strlen(entry->d_name);
      std::uint64_t head = 0;
      for (std::size_t i = 0; i < 8; ++i) {
        head = head << 8 | (i < length ? static_cast<unsigned char>(entry->d_name[i]) : 0);
      }
      listing.items.push_back(Listing::Item{head, static_cast<std::uint32_t>(listing.names.size()),
                                            static_cast<std::uint32_t>(length), entry->d_type});
      listing.names.append(entry->d_name, length + 1);  // with its zero byte, for statx
    }
  }
  std::sort(listing.items.begin(), listing.items.end(),
            [&](const Listing::Item& a, const Listing::Item& b) {
              // Heads decide most comparisons; only names that share their first eight bytes, such
              // as "abcdefgh1" and "abcdefgh2", fall through to comparing every byte.
              if (a.head != b.head) return a.head < b.head;
              return IString::compareBytes(listing.nameOf(a), listing.nameOf(b)) < 0;
            });
  return Status();
}

// Names that the program's form cannot carry: a "\" would read as a separator, and
// white space at the end would be trimmed away from the full name.
bool carriesName(std::string_view name) {
  return name.find('\\') == std::string_view::npos && !IString::isWhiteSpace(name.back());
}

// Objects with any of these attributes are left out unless the mask's low bits name that
// attribute.
constexpr ULONG kRestrictingAttributes = FILE_HIDDEN | FILE_SYSTEM | FILE_DIRECTORY;

bool maskAdmits(ULONG mask, ULONG attributes) {
  // Bits 8 and up of the mask name attributes an object must have: a mask of FILE_DIRECTORY |
  // FILE_DIRECTORY << 8 admits directories only, while a hidden file against mask 0 fails the
  // first test.
  const ULONG mustHave = (mask >> 8) & (kRestrictingAttributes | FILE_READONLY | FILE_ARCHIVED);
  return (attributes & kRestrictingAttributes & ~mask) == 0 && (attributes & mustHave) == mustHave;
}

// The attributes that the directory entry's type already tells, or nothing.
bool attributesFromType(unsigned char type, bool hidden, ULONG& attributes) {
  attributes = hidden ? FILE_HIDDEN : 0;
  switch (type) {
    case DT_REG:
    // A symbolic link counts as a plain file: the statx below does not follow it.
    case DT_LNK:
      return true;
    case DT_DIR:
      attributes |= FILE_DIRECTORY;
      return true;
    case DT_FIFO:
    case DT_SOCK:
    case DT_CHR:
    case DT_BLK:
      attributes |= FILE_SYSTEM;
      return true;
    default:
      return false;
  }
}

ULONG attributesFromMode(unsigned mode, bool hidden) {
  ULONG attributes = hidden ? FILE_HIDDEN : 0;
  if (S_ISDIR(mode)) {
    attributes |= FILE_DIRECTORY;
  } else if (!S_ISREG(mode) && !S_ISLNK(mode)) {
    attributes |= FILE_SYSTEM;
  }
  // Read-only means the owner has no write permission.
  if ((mode & S_IWUSR) == 0) attributes |= FILE_READONLY;
  return attributes;
}

void fillRecord(FILEFINDBUF4& record, const struct statx& info, ULONG attributes,
                std::string_view name, const OriginRef& origin) {
  record.oNextEntryOffset = 0;
  PackedStamp stamp = packLocalTime(info.stx_mtime.tv_sec);
  record.fdateLastWrite = stamp.date;
  record.ftimeLastWrite = stamp.time;
  stamp = packLocalTime(info.stx_atime.tv_sec);
  record.fdateLastAccess = stamp.date;
  record.ftimeLastAccess = stamp.time;
  // The creation stamp stays zero when the file system reports no birth time.
  stamp = (info.stx_mask & STATX_BTIME) ? packLocalTime(info.stx_btime.tv_sec) : PackedStamp{};
  record.fdateCreation = stamp.date;
  record.ftimeCreation = stamp.time;
  record.cbFile = info.stx_size;
  // stx_blocks counts 512-byte units, whatever the file system's block size.
  record.cbFileAlloc = info.stx_blocks * 512;
  record.attrFile = attributes;
  record.cbList = 0;
  // The caller skips names of sizeof achName bytes or more, so the length fits both this byte and
  // the buffer with its zero.
  record.cchName = static_cast<std::uint8_t>(name.size());
  std::memcpy(record.achName, name.data(), name.size());
  record.achName[name.size()] = '\0';
  record.identity = FileIdentity{makedev(info.stx_dev_major, info.stx_dev_minor), info.stx_ino};
  record.origin = origin;
}

// Fills the record with the next entry of the active search that the pattern and
// the mask admit.
Status findNextMatch(Search& search, FILEFINDBUF4& record, ULONG& count) {
  count = 0;
  Listing& listing = *search.listing;
  const int fd = listing.directory->fd();
  while (search.next < listing.items.size()) {
    const Listing::Item& item = listing.items[search.next++];
    const std::string_view name = listing.nameOf(item);
    // Cheap checks come first: length, name form, the type's attributes and the pattern are all
    // tested before the statx call.
    if (name.size() >= sizeof record.achName || !carriesName(name)) continue;
    // Names beginning with a dot count as hidden, "." and ".." among them.
    const bool hidden = name.front() == '.';
    ULONG attributes = 0;
    if (attributesFromType(item.type, hidden, attributes) && !maskAdmits(search.mask, attributes)) {
      continue;
    }
    if (!wildcardMatches(search.pattern, name)) continue;
    struct statx info {};
    // statx works relative to the directory's descriptor with the stored zero-terminated name, and
    // reports a link as itself.
    if (::statx(fd, listing.names.data() + item.offset,
                AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_SYNC_AS_STAT,
                STATX_BASIC_STATS | STATX_BTIME, &info) != 0) {
      continue;  // gone since the directory was read
    }
    attributes = attributesFromMode(info.stx_mode, hidden);
    // The mask is tested again now that the mode also yields read-only and types that d_type did
    // not tell.
    if (!maskAdmits(search.mask, attributes)) continue;
    fillRecord(record, info, attributes, name, listing.origin);
    // Each directory found is recorded under the name the program would use for it, so a later
    // DosFindFirst on that text reaches it through the tree.
    if ((attributes & FILE_DIRECTORY) && name != "." && name != "..") {
      std::string text = search.namePrefix;
      text += name;
      hostState().found[std::move(text)] =
          makeOrigin(listing.origin, std::string(name), record.identity);
    }
    count = 1;
    return Status();
  }
  return Status(ERROR_NO_MORE_FILES, "no more files");
}

// Opens the directory a search text names and tells where it stands.
Status openSearchedDirectory(const std::string& directoryText, bool hasSeparator, OriginRef& origin,
                             DirectoryRef& directory) {
  HostState& host = hostState();
  // A directory an earlier search found is reopened through the cache, which checks each level
  // against what was found.
  if (auto known = host.found.find(directoryText); known != host.found.end()) {
    Status status;
    origin = known->second;
    directory = host.directories.open(origin, status);
    return status;
  }
  // A directory the caller names: opened as the host resolves it.
  std::string hostPath = ".";
  // Without "\" the search is in the current directory; with one and an empty directory text, it
  // is in the host's root.
  if (hasSeparator) {
    hostPath = "/";
    if (!directoryText.empty()) {
      if (Status status = hostPathOf(directoryText, hostPath); !status.ok()) return status;
    }
  }
  const int fd = ::open(hostPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    // A missing directory is reported as ERROR_PATH_NOT_FOUND; other failures keep their errno
    // mapping.
    return err == ENOENT ? Status(ERROR_PATH_NOT_FOUND, strerrordesc_np(err))
                         : Status::fromErrno(err);
  }
  directory = std::make_shared<OpenDirectory>(fd);
  struct stat info {};
  if (::fstat(fd, &info) != 0) return Status::fromErrno(errno);
  const FileIdentity identity = identityOf(info);
  // The same root as before is reused, so the nodes found below it stay valid.
  if (host.root && host.root->hostName == hostPath && host.root->identity == identity) {
    origin = host.root;
  } else {
    // A walk from another directory begins: what earlier walks found is no guide.
    host.found.clear();
    origin = makeOrigin(OriginRef(), hostPath, identity);
    host.root = origin;
  }
  // Caching the root lets later opens of directories below it start from this descriptor.
  host.directories.remember(origin, directory);
  return Status();
}

}  // namespace

void beginServiceCall() {
  // Every service call drops the kept listing, so reuse happens only when DosFindFirst comes right
  // after DosFindClose.
  searchState().reusable.reset();
}

Status DosFindFirst(const IString& fileSpec, HDIR& handle, ULONG attributeMask,
                    FILEFINDBUF4& record, ULONG recordLength, ULONG& count, ULONG infoLevel) {
  SearchState& state = searchState();
  // The kept listing is taken before beginServiceCall drops it.
  std::shared_ptr<Listing> reusable = std::move(state.reusable);
  beginServiceCall();
  // The active search is ended first, so a failing DosFindFirst leaves none open and DosFindNext
  // then reports an invalid handle.
  state.active = Search{};
  count = 0;
  if (handle != HDIR_SYSTEM) return Status(ERROR_INVALID_HANDLE, "invalid search handle");
  if (infoLevel != FIL_STANDARD && infoLevel != FIL_QUERYEASIZE) {
    return Status(ERROR_INVALID_LEVEL, "invalid information level");
  }
  if (recordLength < sizeof(FILEFINDBUF4)) return Status(ERROR_BUFFER_OVERFLOW, "record too small");
  const std::string_view searchText = fileSpec.view();
  if (beginsWithDrive(searchText)) return Status(ERROR_INVALID_DRIVE, kNoDrives);

  const std::size_t cut = fileSpec.findLast('\\');
  Search search;
  search.directoryText = std::string(searchText.substr(0, cut == 0 ? 0 : cut - 1));
  search.pattern = std::string(searchText.substr(cut));
  if (cut != 0) search.namePrefix = std::string(searchText.substr(0, cut));
  search.mask = attributeMask;

  OriginRef origin;
  DirectoryRef directory;
  if (Status status = openSearchedDirectory(search.directoryText, cut != 0, origin, directory);
      !status.ok()) {
    return status;
  }
  // A kept listing is reused only when it was read from the same origin the search now names.
  if (reusable && reusable->origin == origin) {
    search.listing = std::move(reusable);
  } else {
    search.listing = std::make_shared<Listing>();
    search.listing->origin = origin;
    search.listing->directory = directory;
    if (Status status = readListing(*search.listing); !status.ok()) return status;
  }
  state.active = std::move(search);
  // DosFindFirst itself returns the first match, or ERROR_NO_MORE_FILES.
  return findNextMatch(state.active, record, count);
}

Status DosFindNext(HDIR handle, FILEFINDBUF4& record, ULONG recordLength, ULONG& count) {
  beginServiceCall();
  count = 0;
  SearchState& state = searchState();
  // Only HDIR_SYSTEM is accepted, and only while a search is open.
  if (handle != HDIR_SYSTEM || !state.active.listing) {
    return Status(ERROR_INVALID_HANDLE, "invalid search handle");
  }
  if (recordLength < sizeof(FILEFINDBUF4)) return Status(ERROR_BUFFER_OVERFLOW, "record too small");
  return findNextMatch(state.active, record, count);
}

Status DosFindClose(HDIR handle) {
  beginServiceCall();
  SearchState& state = searchState();
  if (handle != HDIR_SYSTEM || !state.active.listing) {
    return Status(ERROR_INVALID_HANDLE, "invalid search handle");
  }
  // The closed search's listing is kept for an immediately following DosFindFirst on the same
  // directory.
  state.reusable = std::move(state.active.listing);
  state.active = Search{};
  return Status();
}

}  // namespace morva
