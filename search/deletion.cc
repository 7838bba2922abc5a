#include "search/deletion.h"

#include <sys/random.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>

namespace morva {

namespace {

// Half the descriptors the process may open, for directories kept open: the rest
// stays for the streams and the two output files.
std::size_t shareOfDescriptors() {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 1024;
  return std::clamp<std::size_t>(static_cast<std::size_t>(limit.rlim_cur) / 2, 16, 4096);
}

constexpr std::size_t kRandomBytes = 12;

// Whether the object a stat call found is the one that was listed: the same
// identity, and no directory (which a file's name may have come to stand for).
Status isListed(const ObjectInfo& found, const FileIdentity& listed) {
  if (found.identity != listed || found.kind == ObjectInfo::Kind::directory) {
    return Status(ERROR_CHANGED_SINCE_LISTED, kChangedSinceListed);
  }
  return Status();
}

}  // namespace

bool Deletion::mayHaveBeenDone(const Status& status) {
  switch (status.hostError()) {
    case EIO:
    case ENOTCONN:
    case ETIMEDOUT:
    case ECONNRESET:
    case ECONNABORTED:
    case ENETDOWN:
    case ENETUNREACH:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ESHUTDOWN:
    case EPIPE:
    case ENOLINK:
    case EREMOTEIO:
      return true;
    default:
      return false;
  }
}

Deletion::Deletion(FileSystem& fileSystem, std::size_t openDirectories)
    : fileSystem_(fileSystem),
      directories_(fileSystem, openDirectories > 0 ? openDirectories : shareOfDescriptors(),
                   DirectoryCache::Shortage::waitForHolders) {}

Status Deletion::privateName(std::string& name) {
  MutexLock lock(mutex_);
  if (randomUsed_ + kRandomBytes > sizeof random_) {
    std::size_t got = 0;
    while (got < sizeof random_) {
      const ssize_t n = ::getrandom(random_ + got, sizeof random_ - got, 0);
      if (n < 0) {
        if (errno == EINTR) continue;
        return Status::fromErrno(errno);
      }
      got += static_cast<std::size_t>(n);
    }
    randomUsed_ = 0;
  }
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuv";
  name.assign(kPrivatePrefix);
  // Five bits a character: 96 random bits in 20 characters (the last takes 1 bit).
  std::uint32_t bits = 0;
  int held = 0;
  for (std::size_t i = 0; i < kRandomBytes; ++i) {
    bits = bits << 8 | random_[randomUsed_ + i];
    held += 8;
    while (held >= 5) {
      held -= 5;
      name.push_back(kDigits[(bits >> held) & 31]);
    }
  }
  if (held > 0) name.push_back(kDigits[(bits << (5 - held)) & 31]);
  randomUsed_ += kRandomBytes;
  return Status();
}

Deletion::Way Deletion::wayOf(const SearchOrigin& directory, FileSystem::Directory open) {
  {
    MutexLock lock(mutex_);
    if (const auto known = devices_.find(directory.identity.device); known != devices_.end()) {
      return known->second.way;
    }
  }
  // The first directory of a file system tells how to delete there.
  const Device device{fileSystem_.renameCopies(open) ? Way::checkFirst : Way::aside,
                      fileSystem_.requestsWait(open)};
  MutexLock lock(mutex_);
  return devices_.try_emplace(directory.identity.device, device).first->second.way;
}

void Deletion::learn(const SearchOrigin& directory, Way way) {
  MutexLock lock(mutex_);
  devices_.at(directory.identity.device).way = way;
}

bool Deletion::requestsWait(const SearchOrigin& directory) {
  MutexLock lock(mutex_);
  const auto known = devices_.find(directory.identity.device);
  return known != devices_.end() && known->second.requestsWait;
}

Status Deletion::remove(const OriginRef& directory, std::string_view name,
                        const FileIdentity& identity, std::string& keptAs) {
  keptAs.clear();
  if (!directory) return Status(ERROR_INVALID_PARAMETER, "no directory given");
  Status status;
  const DirectoryRef open = directories_.open(directory, status);
  if (!open) return status;
  const std::string listed(name);
  Way way = wayOf(*directory, open->get());
  if (way != Way::checkFirst) {
    std::string aside;
    switch (moveAside(*directory, open->get(), listed, way, aside, status)) {
      case Moved::aside:
        return removeAside(open->get(), listed, aside, identity, way, keptAs);
      case Moved::unknown:
        keptAs = aside;
        return status;
      case Moved::notMoved:
        // A deletion must free a full disk, as rm does: without room for a
        // rename, the object is checked where it stands.
        if (status.code() != ERROR_DISK_FULL) return status;
        break;
    }
  }
  return checkAndUnlink(open->get(), listed, identity);
}

Deletion::Moved Deletion::moveAside(const SearchOrigin& directory, FileSystem::Directory open,
                                    const std::string& listed, Way& way, std::string& aside,
                                    Status& status) {
  for (int tries = 0; tries < 4; ++tries) {
    status = privateName(aside);
    if (!status.ok()) return Moved::notMoved;
    status = way == Way::aside ? fileSystem_.renameAt(open, listed.c_str(), aside.c_str())
                               : fileSystem_.renameOverAt(open, listed.c_str(), aside.c_str());
    if (status.code() == ERROR_INVALID_PARAMETER && way == Way::aside) {
      // The file system refuses the flag; a plain rename to a name no one can
      // know replaces nothing either.
      way = Way::asidePlainRename;
      learn(directory, way);
      status = fileSystem_.renameOverAt(open, listed.c_str(), aside.c_str());
    }
    if (status.code() != ERROR_FILE_EXISTS) break;
  }
  if (status.ok()) return Moved::aside;
  if (!mayHaveBeenDone(status)) return Moved::notMoved;
  // The rename may have been made before its answer was lost: where the object
  // stands now decides.
  ObjectInfo there;
  const Status look = fileSystem_.statAt(open, aside.c_str(), there);
  if (look.ok()) return Moved::aside;
  return look.code() == ERROR_FILE_NOT_FOUND ? Moved::notMoved : Moved::unknown;
}

Status Deletion::checkAside(FileSystem::Directory open, const std::string& listed,
                            const std::string& aside, const FileIdentity& identity, Way way,
                            std::string& keptAs) {
  ObjectInfo info;
  Status status = fileSystem_.statAt(open, aside.c_str(), info);
  if (status.ok()) status = isListed(info, identity);
  // Not the object that was listed: it goes back where it was.
  if (!status.ok() && !putBack(open, aside, listed, way).ok()) keptAs = aside;
  return status;
}

Status Deletion::removeAside(FileSystem::Directory open, const std::string& listed,
                             const std::string& aside, const FileIdentity& identity, Way way,
                             std::string& keptAs) {
  Status status = checkAside(open, listed, aside, identity, way, keptAs);
  if (!status.ok()) return status;
  status = fileSystem_.unlinkAt(open, aside.c_str());
  // Not removed: it goes back where it was.
  if (!status.ok() && !putBack(open, aside, listed, way).ok()) keptAs = aside;
  return status;
}

Status Deletion::putBack(FileSystem::Directory open, const std::string& aside,
                         const std::string& listed, Way way) {
  if (way == Way::aside) return fileSystem_.renameAt(open, aside.c_str(), listed.c_str());
  // Without the flag, a second name at the listed one, which whatever took that
  // name meanwhile refuses, then the private name goes. Where links are refused
  // too, the object keeps its private name.
  const Status linked = fileSystem_.linkAt(open, aside.c_str(), listed.c_str());
  if (!linked.ok()) return linked;
  return fileSystem_.unlinkAt(open, aside.c_str());
}

Status Deletion::checkAndUnlink(FileSystem::Directory open, const std::string& listed,
                                const FileIdentity& identity) {
  ObjectInfo info;
  Status status = fileSystem_.statAt(open, listed.c_str(), info);
  if (status.ok()) status = isListed(info, identity);
  if (!status.ok()) return status;
  return fileSystem_.unlinkAt(open, listed.c_str());
}

}  // namespace morva
