#include "platform/directory_tree.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace morva {

OriginRef::OriginRef(const SearchOrigin* fresh) : origin_(fresh) {
  hold();
}

void OriginRef::hold() const {
  if (origin_) ++origin_->references;
}

void OriginRef::reset() {
  // Let go of a whole chain without recursion: trees can be very deep.
  const SearchOrigin* node = origin_;
  origin_ = nullptr;
  while (node != nullptr && --node->references == 0) {
    OriginRef& parent = const_cast<SearchOrigin*>(node)->parent;
    const SearchOrigin* next = parent.origin_;
    parent.origin_ = nullptr;
    delete node;
    node = next;
  }
}

OriginRef makeRoot(FileSystem& fileSystem, std::string hostPath, std::string programText,
                   FileIdentity identity) {
  auto root = std::make_unique<SearchRoot>();
  root->fileSystem = &fileSystem;
  root->programText = std::move(programText);
  root->deletions = std::make_unique<DirectoryCache>(fileSystem);
  SearchRoot* state = root.get();
  auto* node =
      new SearchOrigin{OriginRef(), std::move(hostPath), identity, 0, state, std::move(root), 0};
  return OriginRef(node);
}

OriginRef makeChild(const OriginRef& parent, std::string_view name, FileIdentity identity) {
  SearchRoot* tree = parent->tree;
  return OriginRef(
      new SearchOrigin{parent, std::string(name), identity, ++tree->nodes, tree, nullptr, 0});
}

std::string directoryText(const SearchOrigin& directory) {
  std::string text;
  forEachDirectoryPiece(directory, [&](std::string_view piece) { text.append(piece); });
  return text;
}

bool endsWithSeparator(const SearchOrigin& directory) {
  if (directory.parent) return false;
  const std::string& text = directory.root->programText;
  return text.empty() || text.back() == '\\';
}

DirectoryCache::DirectoryCache(FileSystem& fileSystem, std::size_t slots)
    : fileSystem_(fileSystem), slots_(slots) {}

DirectoryRef DirectoryCache::lookup(std::uint64_t serial) {
  auto hit = std::find_if(open_.begin(), open_.end(),
                          [serial](const Slot& slot) { return slot.serial == serial; });
  if (hit == open_.end()) return nullptr;
  std::rotate(hit, hit + 1, open_.end());  // now the most recently used
  return open_.back().directory;
}

void DirectoryCache::remember(std::uint64_t serial, DirectoryRef directory) {
  if (open_.size() >= slots_) open_.erase(open_.begin());
  open_.push_back(Slot{serial, std::move(directory)});
}

bool DirectoryCache::evictOne() {
  auto idle = std::find_if(open_.begin(), open_.end(),
                           [](const Slot& slot) { return slot.directory.use_count() == 1; });
  if (idle == open_.end()) return false;
  open_.erase(idle);
  return true;
}

template <typename Open>
Status DirectoryCache::openWithRoom(Open open) {
  for (;;) {
    const Status status = open();
    if (status.code() != ERROR_TOO_MANY_OPEN_FILES) return status;
    std::lock_guard lock(mutex_);
    if (!evictOne()) return status;
    // Keep no more than fit from now on, so that later opens do not fail first.
    slots_ = std::max<std::size_t>(1, open_.size());
  }
}

DirectoryRef DirectoryCache::open(const SearchOrigin& node, Status& status) {
  status = Status();
  // Climb to the nearest directory that is open (or to the root), then open the
  // way down one name at a time.
  std::vector<const SearchOrigin*> way;
  DirectoryRef base;
  {
    std::lock_guard lock(mutex_);
    for (const SearchOrigin* at = &node; at != nullptr; at = at->parent.get()) {
      if ((base = lookup(at->serial))) break;
      way.push_back(at);
    }
  }
  for (auto step = way.rbegin(); step != way.rend(); ++step) {
    const SearchOrigin& next = **step;
    FileSystem::Directory directory = FileSystem::kNone;
    status = openWithRoom([&] {
      return next.parent ? fileSystem_.openBelow(base->get(), next.name.c_str(), directory)
                         : fileSystem_.openNamed(next.name, directory);
    });
    if (!status.ok()) {
      // Below the root a link or a file now stands where a directory was found.
      if (next.parent && status.code() == ERROR_PATH_NOT_FOUND) {
        status = Status(ERROR_CHANGED_SINCE_LISTED, kChangedSinceListed);
      }
      return nullptr;
    }
    auto opened = std::make_shared<OpenDirectory>(fileSystem_, directory);
    ObjectInfo info;
    status = fileSystem_.statDirectory(directory, info);
    if (!status.ok()) return nullptr;
    if (info.identity != next.identity) {
      status = Status(ERROR_CHANGED_SINCE_LISTED, kChangedSinceListed);
      return nullptr;
    }
    {
      std::lock_guard lock(mutex_);
      remember(next.serial, opened);
    }
    base = std::move(opened);
  }
  return base;
}

namespace {

// A name of the program's own in the directory, hidden, that no listing shows and
// no other run picks: the process and a count within the tree.
std::string privateName(const SearchRoot& root) {
  char text[64];
  std::snprintf(text, sizeof text, ".morva-%ld-%llu", static_cast<long>(::getpid()),
                static_cast<unsigned long long>(++root.asides));
  return text;
}

}  // namespace

Status deleteFound(const OriginRef& directory, std::string_view name,
                   const FileIdentity& identity) {
  if (!directory) return Status(ERROR_INVALID_PARAMETER, "no directory given");
  const SearchRoot& root = directory->rootState();
  FileSystem& fileSystem = *root.fileSystem;
  Status status;
  DirectoryRef open = root.deletions->open(directory, status);
  if (!open) return status;
  const std::string listed(name);
  // Whatever stands at the name now is moved aside, so that nothing put there
  // later can be hit by the unlink.
  std::string aside;
  for (;;) {
    aside = privateName(root);
    status = fileSystem.renameAt(open->get(), listed.c_str(), aside.c_str());
    if (status.code() != ERROR_FILE_EXISTS) break;
  }
  if (!status.ok()) return status;
  ObjectInfo info;
  status = fileSystem.statAt(open->get(), aside.c_str(), info);
  if (status.ok() && info.identity == identity && info.kind != ObjectInfo::Kind::directory) {
    return fileSystem.unlinkAt(open->get(), aside.c_str());
  }
  // Not the object that was listed: it goes back where it was.
  if (const Status back = fileSystem.renameAt(open->get(), aside.c_str(), listed.c_str());
      !back.ok()) {
    return Status(ERROR_CHANGED_SINCE_LISTED,
                  "changed since it was listed, and kept under a hidden name .morva-*");
  }
  return status.ok() ? Status(ERROR_CHANGED_SINCE_LISTED, kChangedSinceListed) : status;
}

}  // namespace morva
