#include "list/file_list.h"

#include <algorithm>
#include <cassert>
#include <new>
#include <string>

#include "host/posix_file_system.h"
#include "list/spilled_runs.h"
#include "search/tree_walk.h"
#include "search/work_pool.h"

namespace morva {

FileList::FileList(const IString& skeleton, Recursion recursion)
    : FileList(skeleton, recursion, hostFileSystem(), helperThreads()) {}

FileList::FileList(const IString& skeleton, Recursion recursion, FileSystem& fileSystem,
                   unsigned helpers, const GatheringProgress& progress, std::size_t largeDirectory,
                   GatheringBound* bound) {
  gather(skeleton, recursion == Recursion::subdirectories, fileSystem, helpers, progress,
         largeDirectory, bound);
}

void FileList::gather(const IString& skeleton, bool recurse, FileSystem& fileSystem,
                      unsigned helpers, const GatheringProgress& progress,
                      std::size_t largeDirectory, GatheringBound* bound) {
  // The skeleton's parts, without looking it up: it names a pattern, not a file.
  FileEntry pattern;
  pattern.parseName(skeleton);
  // A URL or network name names nothing this host can search; a drive with no
  // directory after it (C:*.TXT) names no directory on a host without drives.
  if (pattern.form() != NameForm::local || !pattern.drive().empty()) return;
  const IString prefix = pattern.directoryPrefix();
  if (!prefix.empty() && prefix.at(prefix.length()) != '\\') return;
  const IString name = pattern.name();

  // The start directory is the prefix without its separator; the root's text is
  // empty, and its entries carry "\\" so that their full names begin with it.
  const IString start = prefix.empty() ? IString(".") : prefix.slice(1, prefix.length() - 1);
  TreeWalk walk(fileSystem, helpers);
  OriginRef root;
  if (const Status status = walk.openRoot(start.view(), root); !status.ok()) {
    // A start directory that is not there gathers nothing, and says nothing.
    if (status.code() != ERROR_PATH_NOT_FOUND && status.code() != ERROR_FILE_NOT_FOUND) {
      failures_.push_back({start.empty() ? IString("\\") : start, status});
    }
    return;
  }
  startsAtRoot_ = start.empty() || root->rootState().pathWithoutLinks == "/";

  class Gathered : public WalkVisitor {
   public:
    Gathered(FileList& list, const GatheringProgress& progress, std::size_t largeDirectory,
             GatheringBound* bound)
        : list_(list),
          progress_(progress),
          largeDirectory_(largeDirectory),
          bound_(bound),
          most_(bound != nullptr ? std::max<std::size_t>(1, bound->entriesAtMost())
                                 : static_cast<std::size_t>(-1)) {}
    void enter(const OriginRef& directory) override {
      ++entered_;
      current_ = directory.get();
      currentFrom_ = list_.entries_.size();
      if (progress_) progress_(found_, entered_);
    }
    void failed(const OriginRef& directory, const Status& status) override {
      ++entered_;
      // A directory gone since it was found is no failure; one that is there and
      // cannot be searched is.
      if (status.code() != ERROR_FILE_NOT_FOUND) {
        list_.failures_.push_back({IString(directoryText(*directory)), status});
      }
    }
    // An object that could not be looked up is named as the listing would name it.
    void lookupFailed(std::string_view name, const Status& status) override {
      list_.failures_.push_back({IString(nameOf(name)), status});
    }
    void leftAlone(std::string_view name) override {
      if (list_.leftAlone_++ > 0) return;
      std::string text = nameOf(name);
      for (std::size_t i = text.size() - name.size(); i < text.size(); ++i) {
        if (text[i] == '\\') text[i] = '?';
      }
      for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == '\x7f') c = '?';
      }
      list_.firstLeftAlone_ = IString(text);
    }
    // The walk hands over no hidden object, "." and ".." among them.
    void file(const FoundFile& found) override {
      list_.entries_.push_back(FileEntry::inTree(found));
      ++found_;
      if (progress_) progress_(found_, entered_);
      if (list_.entries_.size() >= most_) {
        // The files of a directory taken in the order it was read go in byte order
        // of their names also when only some of them are here.
        list_.putLastInNameOrder(list_.entries_.size() - currentFrom_);
        bound_->takeEntries(list_);
        assert(list_.entries_.empty());
        currentFrom_ = 0;
      }
    }
    void directory(const OriginRef& found, std::string_view name) override {
      // Directories are numbered in the order found, which is the order entered.
      assert(found->serial == list_.tree_.directories.size());
      list_.tree_.directories.push_back(found);
      if (bound_ != nullptr) {
        directoryBytes_ += GatheringBound::kDirectoryBytes + name.size();
        if (directoryBytes_ > bound_->directoryBytesAtMost()) throw std::bad_alloc();
      }
    }
    std::size_t filesInReadOrderFrom() const override { return largeDirectory_; }
    void putFilesInOrder(std::size_t count) override {
      list_.putLastInNameOrder(std::min(count, list_.entries_.size() - currentFrom_));
    }

   private:
    // The full name of an object of the current directory, as the listing shows it.
    std::string nameOf(std::string_view name) const {
      std::string text = directoryText(*current_);
      if (!endsWithSeparator(*current_)) text.push_back('\\');
      text.append(name);
      return text;
    }

    FileList& list_;
    const GatheringProgress& progress_;
    const std::size_t largeDirectory_;
    GatheringBound* const bound_;
    const std::size_t most_;
    std::size_t found_ = 0;
    std::uint64_t directoryBytes_ = 0;
    std::uint32_t entered_ = 0;
    const SearchOrigin* current_ = nullptr;  // the directory whose objects come
    std::size_t currentFrom_ = 0;            // the index of its first file here
  } gathered(*this, progress, largeDirectory, bound);

  tree_.directories.push_back(root);
  walk.walk(root, name.view(), recurse, gathered);
}

void FileList::append(FileEntry entry) {
  entries_.push_back(std::move(entry));
  inGatheredOrder_ = false;
}

std::size_t FileList::size() const {
  return entries_.size() + (runs_ ? runs_->entries() : 0);
}

void FileList::keepRuns(std::shared_ptr<const SpilledRuns> runs) {
  runs_ = std::move(runs);
}

const std::string& FileList::scratchDirectory() const {
  static const std::string kNone;
  return runs_ ? runs_->where() : kNone;
}

void FileList::clearEntries() {
  entries_.truncate(0);
  inGatheredOrder_ = true;
}

FileList::Reader::Reader(const FileList& list) : list_(list) {
  if (list.runs_) merge_ = std::make_unique<SpillMerge>(*list.runs_, list.tree_, &list.entries_);
}

FileList::Reader::~Reader() = default;

const FileEntry* FileList::Reader::next() {
  if (merge_) return merge_->next();
  const std::size_t n = list_.entries_.size();
  if (at_ == n) return nullptr;
  // The names of a sorted list lie anywhere in memory: ask for them a few early.
  constexpr std::size_t kAhead = 8;
  if (at_ + kAhead < n) __builtin_prefetch(list_.entries_[at_ + kAhead].nameAddress());
  return &list_.entries_[at_++];
}

const Status& FileList::Reader::status() const {
  static const Status kFine;
  return merge_ ? merge_->status() : kFine;
}

template <typename Source>
void FileList::permute(std::size_t base, std::size_t count, Source sourceOf) {
  // Follows each cycle of the permutation once, moving every entry exactly once.
  std::vector<bool> placed(count, false);
  for (std::size_t start = 0; start < count; ++start) {
    if (placed[start] || sourceOf(start) == start) continue;
    FileEntry held = std::move(entries_[base + start]);
    std::size_t at = start;
    for (std::size_t from = sourceOf(at); from != start; from = sourceOf(at)) {
      entries_[base + at] = std::move(entries_[base + from]);
      placed[at] = true;
      at = from;
    }
    entries_[base + at] = std::move(held);
    placed[at] = true;
  }
}

void FileList::reorder(const std::vector<std::uint32_t>& order) {
  assert(order.size() == entries_.size());
  inGatheredOrder_ = false;
  permute(0, order.size(), [&](std::size_t k) { return std::size_t{order[k]}; });
}

void FileList::putLastInNameOrder(std::size_t count) {
  const std::size_t base = entries_.size() - count;
  // The heads of the names decide most comparisons; the names of one directory
  // are all different.
  struct Key {
    std::uint64_t head;
    std::uint32_t index;
  };
  std::vector<Key> keys(count);
  for (std::size_t i = 0; i < count; ++i) {
    keys[i] = Key{IString::headOf(entries_[base + i].nameView()), static_cast<std::uint32_t>(i)};
  }
  std::sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
    if (a.head != b.head) return a.head < b.head;
    return IString::compareBytes(entries_[base + a.index].nameView(),
                                 entries_[base + b.index].nameView()) < 0;
  });
  permute(base, count, [&](std::size_t k) { return std::size_t{keys[k].index}; });
}

}  // namespace morva
