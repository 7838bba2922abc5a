/*
 * Simulates a file system in memory for tests, as a tree of shared Nodes under root_. Setup calls
 * such as file, directory, link and move build the tree. It is served through handle-based calls
 * (openNamed, openBelow, readNames, statAt, rename, unlinkAt) and path-based ones (openFile,
 * readFile, writeFile, removePath, renamePath), which answer with a Status carrying an errno or a
 * path-not-found code. Each served call first passes through trouble, which runs actions and
 * returns faults that tests registered for that operation and path; rename and unlinkAt also
 * consult troubleAfter once the change is made. Public calls take mutex_, and the helpers make,
 * lookup, parentOf, open, describe and bytesBeforeFault expect it to be held.
 */
#include "tests/support/memory_file_system.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace morva::testing {

// One object of the tree, shared by every name that refers to it. A hard link or a move puts the
// same Node in another children list, and links counts those names so that removal is recorded
// only when the last one goes.
struct MemoryFileSystem::Node {
  ObjectInfo::Kind kind = ObjectInfo::Kind::file;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t lastWrite = 0;
  // Taken from ++births_, so later nodes have larger numbers; the root keeps 0.
  std::uint64_t birth = 0;
  std::string madeAs;     // the path it was made at: which object it is, for tests
  std::string target;     // of a link
  std::size_t links = 1;  // names it has
  std::string content;    // shorter than size: the rest reads as zero bytes
  std::uint32_t lastWriteNanoseconds = 0;
  // Searched linearly by name. readNames lists children in this order, reversed when descending_
  // is set.
  std::vector<std::pair<std::string, NodeRef>> children;  // in the order made

  NodeRef child(const std::string& name) const {
    for (const auto& [childName, node] : children) {
      if (childName == name) return node;
    }
    return nullptr;
  }
  // Removes only the first entry of that name and does nothing when there is none. The Node itself
  // lives on while any other list or handle holds it.
  void drop(const std::string& name) {
    for (auto at = children.begin(); at != children.end(); ++at) {
      if (at->first == name) {
        children.erase(at);
        return;
      }
    }
  }
};

namespace {

// Splits on '/', dropping empty parts and "." but keeping "..", which lookup and below resolve.
// The appended "/" flushes the last part. Example: "/a//./b/../c" gives a, b, .., c.
std::vector<std::string> partsOf(const std::string& path) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : path + "/") {
    if (c != '/') {
      part.push_back(c);
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
      part.clear();
    } else {
      part.clear();
    }
  }
  return parts;
}

// Paths are kept relative to the root with no leading slash: joined("", "a") is "a" and
// joined("a", "b") is "a/b".
std::string joined(const std::string& directory, const std::string& name) {
  return directory.empty() || directory == "/" ? name : directory + "/" + name;
}

}  // namespace

// The root is a directory that takes the first inode number and keeps birth 0. It cannot be
// erased, because parentOf finds nothing for an empty path.
MemoryFileSystem::MemoryFileSystem() : root_(std::make_shared<Node>()) {
  root_->kind = ObjectInfo::Kind::directory;
  root_->inode = inodes_++;
}

MemoryFileSystem::~MemoryFileSystem() = default;

// Walks path from the root, creating each missing part as a directory except the last, which gets
// kind. Parts that already exist are reused as they are, whatever their kind, so a second call on
// the same path returns the old node. The caller holds mutex_.
MemoryFileSystem::NodeRef MemoryFileSystem::make(const std::string& path, ObjectInfo::Kind kind) {
  NodeRef at = root_;
  const std::vector<std::string> parts = partsOf(path);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    NodeRef next = at->child(parts[i]);
    if (!next) {
      next = std::make_shared<Node>();
      next->kind = i + 1 == parts.size() ? kind : ObjectInfo::Kind::directory;
      next->inode = inodes_++;
      next->birth = ++births_;
      // madeAs is the path up to this part, e.g. "a/b" for the second part of "a/b/c".
      for (std::size_t j = 0; j <= i; ++j)
        next->madeAs = joined(next->madeAs, parts[j]);
      at->children.emplace_back(parts[i], next);
    }
    at = next;
  }
  return at;
}

// An existing node keeps its content when its size is set here, so any bytes past that content
// read as zeros.
void MemoryFileSystem::file(const std::string& path, std::uint64_t size, std::int64_t lastWrite) {
  const std::lock_guard lock(mutex_);
  NodeRef node = make(path, ObjectInfo::Kind::file);
  node->size = size;
  node->lastWrite = lastWrite;
}

void MemoryFileSystem::directory(const std::string& path) {
  const std::lock_guard lock(mutex_);
  make(path, ObjectInfo::Kind::directory);
}

void MemoryFileSystem::link(const std::string& path, const std::string& target) {
  const std::lock_guard lock(mutex_);
  make(path, ObjectInfo::Kind::link)->target = target;
}

void MemoryFileSystem::special(const std::string& path) {
  const std::lock_guard lock(mutex_);
  make(path, ObjectInfo::Kind::other);
}

// Stores the last part of path in leaf and returns the directory holding it, resolved with links
// followed. It returns nullptr for an empty path, leaving leaf untouched, or when the parent
// cannot be resolved. Example: "a/b/c" gives leaf "c" and the node at "a/b".
MemoryFileSystem::NodeRef MemoryFileSystem::parentOf(const std::string& path,
                                                     std::string& leaf) const {
  std::vector<std::string> parts = partsOf(path);
  if (parts.empty()) return nullptr;
  leaf = parts.back();
  parts.pop_back();
  int err = 0;
  std::string parent;
  for (const std::string& part : parts)
    parent = joined(parent, part);
  return lookup(parent, true, err);
}

// Test-only rename that silently replaces any entry at to, without changing links or recording
// anything in removed_. It throws when from is missing.
void MemoryFileSystem::move(const std::string& from, const std::string& to) {
  const std::lock_guard lock(mutex_);
  std::string fromLeaf;
  std::string toLeaf;
  NodeRef source = parentOf(from, fromLeaf);
  NodeRef target = parentOf(to, toLeaf);
  if (!source || !target || !source->child(fromLeaf)) throw std::runtime_error("no " + from);
  NodeRef node = source->child(fromLeaf);
  source->drop(fromLeaf);
  target->drop(toLeaf);
  target->children.emplace_back(toLeaf, node);
}

// Puts a new Node at path with the old one's size, lastWrite and inode number but a fresh birth
// and no content. An identity by inode therefore still matches while reads return zeros. The inode
// is saved before erase drops the old name.
void MemoryFileSystem::recreate(const std::string& path) {
  const std::lock_guard lock(mutex_);
  int err = 0;
  NodeRef old = lookup(path, false, err);
  if (!old) throw std::runtime_error("no " + path);
  const std::uint64_t inode = old->inode;
  erase(path);
  file(path, old->size, old->lastWrite);
  NodeRef fresh = lookup(path, false, err);
  fresh->inode = inode;
  fresh->madeAs = path + " (made anew)";
}

// Drops the name only: links and removed_ stay as they were, and a missing path is ignored.
void MemoryFileSystem::erase(const std::string& path) {
  const std::lock_guard lock(mutex_);
  std::string leaf;
  if (NodeRef parent = parentOf(path, leaf)) parent->drop(leaf);
}

bool MemoryFileSystem::exists(const std::string& path) const {
  const std::lock_guard lock(mutex_);
  int err = 0;
  return lookup(path, false, err) != nullptr;
}

// Resolves path from the root, keeping the walked directories in way so that ".." can step back. A
// link met before the last part, or at the last part when followLast is set, is replaced by the
// parts of its target. The walk then restarts from the directory holding the link, or from the
// root for a target starting with "/". On failure it sets err to ENOTDIR, ENOENT or ELOOP (after
// 40 link hops) and returns nullptr; the object found may be of any kind.
MemoryFileSystem::NodeRef MemoryFileSystem::lookup(const std::string& path, bool followLast,
                                                   int& err) const {
  std::vector<std::string> parts = partsOf(path);
  NodeRef at = root_;
  std::vector<NodeRef> way{root_};
  for (std::size_t i = 0, hops = 0; i < parts.size(); ++i) {
    if (at->kind != ObjectInfo::Kind::directory) {
      err = ENOTDIR;
      return nullptr;
    }
    if (parts[i] == "..") {
      // ".." at the root stays at the root.
      if (way.size() > 1) way.pop_back();
      at = way.back();
      continue;
    }
    NodeRef next = at->child(parts[i]);
    if (!next) {
      err = ENOENT;
      return nullptr;
    }
    if (next->kind == ObjectInfo::Kind::link && (followLast || i + 1 < parts.size())) {
      if (++hops > 40) {
        err = ELOOP;
        return nullptr;
      }
      // The rest of the path continues from where the link points.
      std::vector<std::string> rest = partsOf(next->target);
      if (!next->target.empty() && next->target[0] == '/') way.assign(1, root_);
      rest.insert(rest.end(), parts.begin() + static_cast<long>(i) + 1, parts.end());
      parts = std::move(rest);
      // Set to the largest value so that the loop's ++i wraps it to 0 and the spliced parts are
      // read from their start.
      i = static_cast<std::size_t>(-1);
      at = way.back();
      continue;
    }
    way.push_back(next);
    at = next;
  }
  return at;
}

// Registers an errno that trouble returns before the operation on path, or on any path matching a
// "PREFIX*" pattern. It holds for every call until replaced, and an err of 0 means no fault.
void MemoryFileSystem::fail(Operation operation, const std::string& path, int err) {
  const std::lock_guard lock(mutex_);
  faults_[{operation, path}] = err;
}

// The error is returned after the change is made. Of the calls here, only rename and unlinkAt
// check these faults.
void MemoryFileSystem::failAfterDoing(Operation operation, const std::string& path, int err) {
  const std::lock_guard lock(mutex_);
  faultsAfter_[{operation, path}] = err;
}

// The action runs on every matching call, before any fault is returned.
void MemoryFileSystem::beforeEach(Operation operation, const std::string& path,
                                  std::function<void()> action) {
  const std::lock_guard lock(mutex_);
  everyTime_[{operation, path}] = std::move(action);
}

// The action runs on the first matching call only and is then removed.
void MemoryFileSystem::before(Operation operation, const std::string& path,
                              std::function<void()> action) {
  const std::lock_guard lock(mutex_);
  actions_[{operation, path}] = std::move(action);
}

namespace {

// The entry of table for operation on path: the one for path itself, else one for
// "PREFIX*" with path beginning with PREFIX.
template <typename Table>
auto findFor(Table& table, MemoryFileSystem::Operation operation, const std::string& path) {
  if (auto exact = table.find({operation, path}); exact != table.end()) return exact;
  for (auto at = table.begin(); at != table.end(); ++at) {
    const std::string& pattern = at->first.second;
    if (at->first.first == operation && !pattern.empty() && pattern.back() == '*' &&
        path.compare(0, pattern.size() - 1, pattern, 0, pattern.size() - 1) == 0) {
      return at;
    }
  }
  return table.end();
}

}  // namespace

// Runs the one-shot action, then the every-time action, then returns the fault registered for the
// operation, or 0.
int MemoryFileSystem::trouble(Operation operation, const std::string& path) {
  if (auto action = findFor(actions_, operation, path); action != actions_.end()) {
    // Moved out and erased before running, so the action fires once and may register a new one for
    // the same key.
    std::function<void()> run = std::move(action->second);
    actions_.erase(action);
    run();
  }
  if (auto action = findFor(everyTime_, operation, path); action != everyTime_.end()) {
    // Copied so that the action may replace its own entry without destroying the function that is
    // running.
    const std::function<void()> run = action->second;
    if (run) run();
  }
  auto fault = findFor(faults_, operation, path);
  return fault == faults_.end() ? 0 : fault->second;
}

// Sees only faults from failAfterDoing; no action runs here.
int MemoryFileSystem::troubleAfter(Operation operation, const std::string& path) const {
  auto fault = findFor(faultsAfter_, operation, path);
  return fault == faultsAfter_.end() ? 0 : fault->second;
}

// Fails with EMFILE once handles_ holds limit_ handles. Handle numbers come from nextHandle_, the
// same counter openFile and openScratchFile use. opened_ counts successful opens, and mostOpen_
// keeps the most handles held at once.
Status MemoryFileSystem::open(NodeRef node, const std::string& path, Directory& directory) {
  if (handles_.size() >= limit_) return Status::fromErrno(EMFILE);
  directory = nextHandle_++;
  ++opened_;
  handles_[directory] = Handle{std::move(node), path};
  mostOpen_ = std::max(mostOpen_, handles_.size());
  return Status();
}

Status MemoryFileSystem::openNamed(const std::string& path, Directory& directory) {
  const std::lock_guard lock(mutex_);
  // Relative to the working directory; the path a handle keeps has no "/" in front
  // and no "..".
  const std::string name = below(path);
  // Faults are keyed by the normalised name, e.g. "x/y" for "../x/y" with working directory "/w".
  if (int err = trouble(Operation::open, name)) return Status::fromErrno(err);
  int err = 0;
  NodeRef node = lookup(name, true, err);
  // A missing part gives ERROR_PATH_NOT_FOUND and other lookup errors give their errno. The last
  // link is followed, so a link to a directory opens that directory.
  if (!node)
    return err == ENOENT ? Status(ERROR_PATH_NOT_FOUND, "No such file or directory")
                         : Status::fromErrno(err);
  if (node->kind != ObjectInfo::Kind::directory) return Status::fromErrno(ENOTDIR);
  return open(std::move(node), name, directory);
}

// Opens a child of an open directory by name alone, without following links, so a link there is
// reported as "Not a directory". Faults are keyed by the handle's path joined with name.
Status MemoryFileSystem::openBelow(Directory parent, const char* name, Directory& directory) {
  const std::lock_guard lock(mutex_);
  const Handle& at = handles_.at(parent);
  const std::string path = joined(at.path, name);
  if (int err = trouble(Operation::open, path)) return Status::fromErrno(err);
  NodeRef node = at.node->child(name);
  if (!node) return Status::fromErrno(ENOENT);
  if (node->kind != ObjectInfo::Kind::directory) {
    return Status(ERROR_PATH_NOT_FOUND, "Not a directory");
  }
  return open(std::move(node), path, directory);
}

Status MemoryFileSystem::pathOf(Directory directory, std::string& path) {
  const std::lock_guard lock(mutex_);
  // Handle paths have no leading slash, so the root's empty path comes back as "/".
  path = "/" + handles_.at(directory).path;
  return Status();
}

// Walks an absolute path without following any link and without resolving "..", which is looked up
// as a child name and so is not found. Faults are checked only once the walk reaches an object,
// keyed by the walked path.
Status MemoryFileSystem::openPath(const std::string& path, Directory& directory) {
  const std::lock_guard lock(mutex_);
  NodeRef at = root_;
  std::string walked;
  for (const std::string& part : partsOf(path)) {
    walked = joined(walked, part);
    if (at->kind != ObjectInfo::Kind::directory)
      return Status(ERROR_PATH_NOT_FOUND, "Not a directory");
    at = at->child(part);
    if (!at) return Status(ERROR_PATH_NOT_FOUND, "No such file or directory");
    if (at->kind == ObjectInfo::Kind::link) return Status(ERROR_PATH_NOT_FOUND, "Not a directory");
  }
  if (int err = trouble(Operation::open, walked)) return Status::fromErrno(err);
  if (at->kind != ObjectInfo::Kind::directory)
    return Status(ERROR_PATH_NOT_FOUND, "Not a directory");
  return open(std::move(at), walked, directory);
}

// An unknown handle is ignored.
void MemoryFileSystem::close(Directory directory) {
  const std::lock_guard lock(mutex_);
  handles_.erase(directory);
}

// Lists "." and ".." first, then the children in creation order, reversed when descending_ is set.
// Types are given only when typesTold_ is set and are unknown otherwise. A read fault returns
// before any name is added.
Status MemoryFileSystem::readNames(Directory directory, DirectoryNames& names,
                                   ReadProgress* progress) {
  using Type = DirectoryNames::Type;
  std::vector<std::pair<std::string, Type>> listed;
  {
    const std::lock_guard lock(mutex_);
    const Handle& at = handles_.at(directory);
    if (int err = trouble(Operation::read, at.path)) return Status::fromErrno(err);
    const Type dots = typesTold_ ? Type::directory : Type::unknown;
    listed.emplace_back(".", dots);
    listed.emplace_back("..", dots);
    for (const auto& [name, node] : at.node->children) {
      Type type = Type::unknown;
      if (typesTold_) {
        switch (node->kind) {
          case ObjectInfo::Kind::file:
            type = Type::file;
            break;
          case ObjectInfo::Kind::directory:
            type = Type::directory;
            break;
          case ObjectInfo::Kind::link:
            type = Type::link;
            break;
          case ObjectInfo::Kind::other:
            type = Type::other;
            break;
        }
      }
      listed.emplace_back(name, type);
    }
    if (descending_) std::reverse(listed.begin() + 2, listed.end());
  }
  // Small batches, shown without the lock, so that what is shown a batch can run
  // beside the rest of the reading, as on the host.
  constexpr std::size_t kBatch = 7;
  for (std::size_t i = 0; i < listed.size(); ++i) {
    names.add(listed[i].first, listed[i].second);
    // batchRead follows every 7th name and the last one: 10 names give calls after names 7 and 10.
    if (progress != nullptr && ((i + 1) % kBatch == 0 || i + 1 == listed.size())) {
      progress->batchRead(names);
    }
  }
  return Status();
}

void MemoryFileSystem::describe(const Node& node, const std::string& path, ObjectInfo& info) const {
  info = ObjectInfo{};
  info.kind = node.kind;
  info.size = node.size;
  // Rounds size up to whole 4096-byte blocks: 5000 gives 8192 and 0 gives 0.
  info.allocated = (node.size + 4095) / 4096 * 4096;
  info.lastWrite = node.lastWrite;
  info.lastWriteNanoseconds = node.lastWriteNanoseconds;
  // Access time equals lastWrite, and so does birth time when birth times are on.
  info.lastAccess = node.lastWrite;
  info.hasBirth = birthTimes_;
  info.birth = birthTimes_ ? node.lastWrite : 0;
  // As the host's file systems give it (host/file_system.h).
  std::uint32_t word = 0;
  // The identity word comes from the birth order when birth times are on. Otherwise it comes from
  // size and lastWrite in nanoseconds for anything but a directory, which keeps 0.
  if (birthTimes_) {
    word = FileIdentity::birthWord(node.birth);
  } else if (node.kind != ObjectInfo::Kind::directory) {
    word = FileIdentity::contentWord(node.size,
                                     static_cast<std::uint64_t>(node.lastWrite) * 1000000000u);
  }
  // With inodesByPath_ set, the number is a hash of the path with the top bit set, so the same
  // path gives the same number whichever node it holds.
  const std::uint64_t inode =
      inodesByPath_ ? std::hash<std::string>()(path) | std::uint64_t{1} << 63 : node.inode;
  info.identity = FileIdentity{1, word, inode};
}

// Does not follow a link, so the link's own kind and size are described. Faults are keyed by the
// handle's path joined with name.
Status MemoryFileSystem::statAt(Directory directory, const char* name, ObjectInfo& info) {
  const std::lock_guard lock(mutex_);
  const Handle& at = handles_.at(directory);
  if (int err = trouble(Operation::stat, joined(at.path, name))) return Status::fromErrno(err);
  NodeRef node = at.node->child(name);
  if (!node) return Status::fromErrno(ENOENT);
  describe(*node, joined(at.path, name), info);
  return Status();
}

// No fault can be registered for this call.
Status MemoryFileSystem::statDirectory(Directory directory, ObjectInfo& info) {
  const std::lock_guard lock(mutex_);
  const Handle& at = handles_.at(directory);
  describe(*at.node, at.path, info);
  return Status();
}

// Shared by renameAt and renameOverAt, within one directory; renames_ counts every call, failed
// ones too. Checks run in order: fault, refuseRenameFlags_ (which refuses only the non-replacing
// form), missing source, diskFull_, then an existing target. That target fails the call without
// replace and is otherwise dropped, recorded as replaced once its last name goes.
Status MemoryFileSystem::rename(Directory directory, const char* from, const char* to,
                                bool replace) {
  const std::lock_guard lock(mutex_);
  ++renames_;
  const Handle& at = handles_.at(directory);
  if (int err = trouble(Operation::rename, joined(at.path, from))) return Status::fromErrno(err);
  if (!replace && refuseRenameFlags_) return Status::fromErrno(EINVAL);
  NodeRef node = at.node->child(from);
  if (!node) return Status::fromErrno(ENOENT);
  if (diskFull_) return Status::fromErrno(ENOSPC);
  if (NodeRef there = at.node->child(to)) {
    if (!replace) return Status::fromErrno(EEXIST);
    at.node->drop(to);
    if (--there->links == 0) removed_.push_back(there->madeAs + " (replaced)");
  }
  // Only files are copied; the original Node stays with any other names it has.
  if (renameCopies_ && node->kind == ObjectInfo::Kind::file) {
    // The copy is a new object of the same inode number, born now.
    auto copy = std::make_shared<Node>(*node);
    copy->birth = ++births_;
    node = copy;
  }
  at.node->drop(from);
  at.node->children.emplace_back(to, node);
  // An after-fault is returned with the rename already done.
  if (int err = troubleAfter(Operation::rename, joined(at.path, from))) {
    return Status::fromErrno(err);
  }
  return Status();
}

Status MemoryFileSystem::renameAt(Directory directory, const char* from, const char* to) {
  return rename(directory, from, to, false);
}

Status MemoryFileSystem::renameOverAt(Directory directory, const char* from, const char* to) {
  return rename(directory, from, to, true);
}

// The answer does not depend on the handle.
bool MemoryFileSystem::renameCopies(Directory) {
  return renameCopies_;
}

// Follows links, including the last; a missing path gives an empty list.
std::vector<std::string> MemoryFileSystem::names(const std::string& path) const {
  const std::lock_guard lock(mutex_);
  int err = 0;
  std::vector<std::string> found;
  if (NodeRef node = lookup(path, true, err)) {
    for (const auto& child : node->children)
      found.push_back(child.first);
  }
  return found;
}

// Refuses directories with EISDIR. Removing any name clears diskFull_, and madeAs is recorded in
// removed_ once the last name is gone. An after-fault is returned with the name already removed.
Status MemoryFileSystem::unlinkAt(Directory directory, const char* name) {
  const std::lock_guard lock(mutex_);
  const Handle& at = handles_.at(directory);
  const std::string path = joined(at.path, name);
  if (int err = trouble(Operation::unlink, path)) return Status::fromErrno(err);
  NodeRef node = at.node->child(name);
  if (!node) return Status::fromErrno(ENOENT);
  if (node->kind == ObjectInfo::Kind::directory) return Status::fromErrno(EISDIR);
  at.node->drop(name);
  if (--node->links == 0) removed_.push_back(node->madeAs);
  diskFull_ = false;
  if (int err = troubleAfter(Operation::unlink, path)) return Status::fromErrno(err);
  return Status();
}

// Checks run in order: fault, refuseLinks_, missing source, directory source, existing target. A
// success adds another name for the same Node.
Status MemoryFileSystem::linkAt(Directory directory, const char* from, const char* to) {
  const std::lock_guard lock(mutex_);
  const Handle& at = handles_.at(directory);
  if (int err = trouble(Operation::link, joined(at.path, from))) return Status::fromErrno(err);
  if (refuseLinks_) return Status::fromErrno(EPERM);
  NodeRef node = at.node->child(from);
  if (!node) return Status::fromErrno(ENOENT);
  if (node->kind == ObjectInfo::Kind::directory) return Status::fromErrno(EPERM);
  if (at.node->child(to)) return Status::fromErrno(EEXIST);
  ++node->links;
  at.node->children.emplace_back(to, node);
  return Status();
}

// Only an exact path matches. The byte budget is shared by all later reads or writes of that path
// and is never reset.
void MemoryFileSystem::failAfterBytes(Operation operation, const std::string& path,
                                      std::uint64_t bytes, int err) {
  const std::lock_guard lock(mutex_);
  byteFaults_[{operation, path}] = ByteFault{bytes, err};
}

void MemoryFileSystem::fileWithContent(const std::string& path, const std::string& content,
                                       std::int64_t lastWrite) {
  const std::lock_guard lock(mutex_);
  NodeRef node = make(path, ObjectInfo::Kind::file);
  node->content = content;
  node->size = content.size();
  node->lastWrite = lastWrite;
}

// Pads with zero bytes, or cuts, to the node's size: content "ab" with size 5 gives "ab" and three
// zeros. A link at path is not followed.
std::string MemoryFileSystem::content(const std::string& path) const {
  const std::lock_guard lock(mutex_);
  int err = 0;
  const NodeRef node = lookup(path, false, err);
  if (!node) throw std::runtime_error("no " + path);
  std::string bytes = node->content;
  bytes.resize(node->size, '\0');
  return bytes;
}

// Makes path absolute against working_ and resolves ".." by text before any lookup, stopping at
// the root; the result has no leading slash. Example: working_ "/w" and "../x/./y" give "x/y".
std::string MemoryFileSystem::below(const std::string& path) const {
  std::vector<std::string> way;
  for (std::string& part : partsOf(path.starts_with('/') ? path : working_ + "/" + path)) {
    if (part != "..") {
      way.push_back(std::move(part));
    } else if (!way.empty()) {
      way.pop_back();
    }
  }
  std::string joinedPath;
  for (const std::string& part : way)
    joinedPath = joined(joinedPath, part);
  return joinedPath;
}

// Passes up to the bytes left in the fault's budget and sets err once a call asks for more.
// Example: with a budget of 10, two calls of 6 pass 6, then 4 with err set, and every later call
// passes 0 with err set.
std::size_t MemoryFileSystem::bytesBeforeFault(Operation operation, const std::string& path,
                                               std::size_t length, int& err) {
  err = 0;
  const auto fault = byteFaults_.find({operation, path});
  if (fault == byteFaults_.end()) return length;
  ByteFault& byteFault = fault->second;
  const std::uint64_t left =
      byteFault.bytes > byteFault.passed ? byteFault.bytes - byteFault.passed : 0;
  if (left >= length) {
    byteFault.passed += length;
    return length;
  }
  byteFault.passed += left;
  err = byteFault.err;
  return static_cast<std::size_t>(left);
}

// Checks run in order: fault, lookup following links, EEXIST for an exclusive create, then
// creation of a missing file, which needs an existing parent directory and a disk that is not
// full. Truncation happens only when writing. A write-only opening cannot read and a read-only one
// cannot write, and the position starts at 0.
Status MemoryFileSystem::openFile(const std::string& path, const FileOpening& how, File& file) {
  const std::lock_guard lock(mutex_);
  file = -1;
  const std::string name = below(path);
  if (int err = trouble(Operation::open, name)) return Status::fromErrno(err);
  int err = 0;
  NodeRef node = lookup(name, true, err);
  if (node && how.create && how.exclusive) return Status::fromErrno(EEXIST);
  if (!node) {
    if (!how.create) return Status::fromErrno(err == 0 ? ENOENT : err);
    std::string leaf;
    const NodeRef parent = parentOf(name, leaf);
    if (!parent || parent->kind != ObjectInfo::Kind::directory) return Status::fromErrno(ENOENT);
    if (diskFull_) return Status::fromErrno(ENOSPC);
    node = make(name, ObjectInfo::Kind::file);
  }
  if (node->kind == ObjectInfo::Kind::directory) return Status::fromErrno(EISDIR);
  const bool writes = how.access != FileOpening::Access::read;
  if (how.truncate && writes) {
    node->content.clear();
    node->size = 0;
  }
  file = nextHandle_++;
  files_[file] = OpenFile{node, name, 0, how.access != FileOpening::Access::write, writes};
  return Status();
}

// Reads from the handle's position, clamped at size; bytes past the stored content read as zero. A
// byte fault still delivers the bytes within budget, with got set, before returning the error.
Status MemoryFileSystem::readFile(File file, void* bytes, std::size_t length, std::size_t& got) {
  const std::lock_guard lock(mutex_);
  got = 0;
  const auto open = files_.find(file);
  if (open == files_.end() || !open->second.reads) return Status::fromErrno(EBADF);
  OpenFile& at = open->second;
  if (int err = trouble(Operation::read, at.path)) return Status::fromErrno(err);
  const Node& node = *at.node;
  const std::uint64_t left = node.size > at.position ? node.size - at.position : 0;
  const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(length, left));
  int err = 0;
  const std::size_t passing = bytesBeforeFault(Operation::read, at.path, wanted, err);
  auto* out = static_cast<char*>(bytes);
  for (std::size_t i = 0; i < passing; ++i) {
    const std::uint64_t from = at.position + i;
    out[i] = from < node.content.size() ? node.content[static_cast<std::size_t>(from)] : '\0';
  }
  at.position += passing;
  got = passing;
  return err != 0 ? Status::fromErrno(err) : Status();
}

// Writes at the position, filling any gap with zeros, and grows size when the position passes the
// end. Writes to the scratch file also raise largestScratch_.
Status MemoryFileSystem::writeFile(File file, const void* bytes, std::size_t length,
                                   std::size_t& wrote) {
  const std::lock_guard lock(mutex_);
  wrote = 0;
  const auto open = files_.find(file);
  if (open == files_.end() || !open->second.writes) return Status::fromErrno(EBADF);
  OpenFile& at = open->second;
  if (int err = trouble(Operation::write, at.path)) return Status::fromErrno(err);
  int err = 0;
  const std::size_t passing = bytesBeforeFault(Operation::write, at.path, length, err);
  Node& node = *at.node;
  const auto position = static_cast<std::size_t>(at.position);
  if (node.content.size() < position + passing) node.content.resize(position + passing, '\0');
  node.content.replace(position, passing, static_cast<const char*>(bytes), passing);
  at.position += passing;
  node.size = std::max<std::uint64_t>(node.size, at.position);
  if (at.path == kScratch) largestScratch_ = std::max(largestScratch_, node.size);
  wrote = passing;
  return err != 0 ? Status::fromErrno(err) : Status();
}

// Shrinking cuts the content; growing only sets size, so the new bytes read as zeros.
Status MemoryFileSystem::resizeFile(File file, std::uint64_t size) {
  const std::lock_guard lock(mutex_);
  const auto open = files_.find(file);
  if (open == files_.end() || !open->second.writes) return Status::fromErrno(EBADF);
  Node& node = *open->second.node;
  if (node.content.size() > size) node.content.resize(static_cast<std::size_t>(size));
  node.size = size;
  return Status();
}

Status MemoryFileSystem::describeFile(File file, ObjectInfo& info) {
  const std::lock_guard lock(mutex_);
  const auto open = files_.find(file);
  if (open == files_.end()) return Status::fromErrno(EBADF);
  describe(*open->second.node, open->second.path, info);
  return Status();
}

Status MemoryFileSystem::setLastWrite(File file, std::int64_t seconds, std::uint32_t nanoseconds) {
  const std::lock_guard lock(mutex_);
  const auto open = files_.find(file);
  if (open == files_.end()) return Status::fromErrno(EBADF);
  open->second.node->lastWrite = seconds;
  open->second.node->lastWriteNanoseconds = nanoseconds;
  return Status();
}

// Unlike close, an unknown handle gives EBADF.
Status MemoryFileSystem::closeFile(File file) {
  const std::lock_guard lock(mutex_);
  if (files_.erase(file) == 0) return Status::fromErrno(EBADF);
  return Status();
}

// Path form of unlinkAt: the last link is not followed and no after-fault is checked.
Status MemoryFileSystem::removePath(const std::string& path) {
  const std::lock_guard lock(mutex_);
  const std::string name = below(path);
  if (int err = trouble(Operation::unlink, name)) return Status::fromErrno(err);
  std::string leaf;
  const NodeRef parent = parentOf(name, leaf);
  const NodeRef node = parent ? parent->child(leaf) : nullptr;
  if (!node) return Status::fromErrno(ENOENT);
  if (node->kind == ObjectInfo::Kind::directory) return Status::fromErrno(EISDIR);
  parent->drop(leaf);
  if (--node->links == 0) removed_.push_back(node->madeAs);
  diskFull_ = false;
  return Status();
}

// Path form of renaming that never replaces: an existing target gives EEXIST, and
// refuseRenameFlags_ refuses every call. diskFull_ and renameCopies_ play no part here.
Status MemoryFileSystem::renamePath(const std::string& from, const std::string& to) {
  const std::lock_guard lock(mutex_);
  ++renames_;
  const std::string source = below(from);
  const std::string target = below(to);
  if (int err = trouble(Operation::rename, source)) return Status::fromErrno(err);
  if (refuseRenameFlags_) return Status::fromErrno(EINVAL);
  std::string fromLeaf;
  std::string toLeaf;
  const NodeRef fromParent = parentOf(source, fromLeaf);
  const NodeRef toParent = parentOf(target, toLeaf);
  const NodeRef node = fromParent ? fromParent->child(fromLeaf) : nullptr;
  if (!node || !toParent) return Status::fromErrno(ENOENT);
  if (toParent->child(toLeaf)) return Status::fromErrno(EEXIST);
  fromParent->drop(fromLeaf);
  toParent->children.emplace_back(toLeaf, node);
  return Status();
}

// Path form of linkAt, with the same checks in the same order.
Status MemoryFileSystem::linkPath(const std::string& from, const std::string& to) {
  const std::lock_guard lock(mutex_);
  const std::string source = below(from);
  const std::string target = below(to);
  if (int err = trouble(Operation::link, source)) return Status::fromErrno(err);
  if (refuseLinks_) return Status::fromErrno(EPERM);
  std::string fromLeaf;
  std::string toLeaf;
  const NodeRef fromParent = parentOf(source, fromLeaf);
  const NodeRef toParent = parentOf(target, toLeaf);
  const NodeRef node = fromParent ? fromParent->child(fromLeaf) : nullptr;
  if (!node || !toParent) return Status::fromErrno(ENOENT);
  if (node->kind == ObjectInfo::Kind::directory) return Status::fromErrno(EPERM);
  if (toParent->child(toLeaf)) return Status::fromErrno(EEXIST);
  ++node->links;
  toParent->children.emplace_back(toLeaf, node);
  return Status();
}

// Names run tmp100000, tmp100001 and on, skipping any taken in /tmp; make creates /tmp when it is
// missing. Fails with ENOSPC while diskFull_ is set.
Status MemoryFileSystem::makeTemporaryFile(std::string& path) {
  const std::lock_guard lock(mutex_);
  if (diskFull_) return Status::fromErrno(ENOSPC);
  std::string leaf;
  do {
    leaf = "tmp" + std::to_string(100000 + temporaries_++);
  } while (root_->child("tmp") && root_->child("tmp")->child(leaf));
  make("tmp/" + leaf, ObjectInfo::Kind::file);
  path = "/tmp/" + leaf;
  return Status();
}

// The scratch file is a Node in no directory, with links 0 and held only by its entry in files_.
// Closing it therefore discards it without a record in removed_. Its path, kScratch, keys faults
// and largestScratch_.
Status MemoryFileSystem::openScratchFile(File& file, std::string& where) {
  const std::lock_guard lock(mutex_);
  file = -1;
  where = "/tmp";
  if (int err = trouble(Operation::open, kScratch)) return Status::fromErrno(err);
  auto node = std::make_shared<Node>();
  node->inode = inodes_++;
  node->links = 0;
  file = nextHandle_++;
  files_[file] = OpenFile{std::move(node), kScratch, 0, true, true};
  return Status();
}

// Reads at offset without moving the handle's position, under the same fault rules as readFile.
Status MemoryFileSystem::readFileAt(File file, std::uint64_t offset, void* bytes,
                                    std::size_t length, std::size_t& got) {
  const std::lock_guard lock(mutex_);
  got = 0;
  const auto open = files_.find(file);
  if (open == files_.end() || !open->second.reads) return Status::fromErrno(EBADF);
  OpenFile& at = open->second;
  if (int err = trouble(Operation::read, at.path)) return Status::fromErrno(err);
  const Node& node = *at.node;
  const std::uint64_t left = node.size > offset ? node.size - offset : 0;
  const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(length, left));
  int err = 0;
  got = bytesBeforeFault(Operation::read, at.path, wanted, err);
  if (got > 0) std::memcpy(bytes, node.content.data() + offset, got);
  return err != 0 ? Status::fromErrno(err) : Status();
}

// Counts open handles on kScratch, that is, scratch files not yet closed.
std::size_t MemoryFileSystem::scratchFilesOpen() const {
  const std::lock_guard lock(mutex_);
  std::size_t open = 0;
  for (const auto& [file, at] : files_) {
    if (at.path == kScratch) ++open;
  }
  return open;
}

}  // namespace morva::testing
