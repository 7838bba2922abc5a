// FileList is the ordered collection of FileEntry values that one run works on,
// gathered at construction from a skeleton such as `*.txt` or `src\*.cpp`: the
// matching files of the skeleton's directory, then, with recursion, those of every
// directory below it, breadth-first, level by level, each directory's files in the
// order the search returns them. Directories are never entries; hidden and system
// objects are neither entries nor entered. Afterwards the filter removes entries
// and the sort reorders them; nothing is added.
//
// Every entry's full name names the file that was found, and nothing outside the
// directories the skeleton names is gathered: a skeleton with a drive, or in URL
// or network form, gathers nothing on this host.
#ifndef MORVA_LIST_FILE_LIST_H_
#define MORVA_LIST_FILE_LIST_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "files/file_entry.h"
#include "host/file_system.h"
#include "list/gathered_tree.h"
#include "values/chunked_vector.h"
#include "values/istring.h"
#include "values/status.h"

namespace morva {

// A directory that gathering named or found and could not search, or an object
// of one it could not look up, with the reason.
struct SearchFailure {
  IString directory;  // as the listing would show it, without a trailing "\"
  Status status;
};

// Told, as gathering goes, how many files it has found and how many directories
// it has searched; often, so it must be cheap.
using GatheringProgress = std::function<void(std::size_t files, std::size_t directories)>;

// How far gathering goes: the skeleton's directory alone, or every directory below.
enum class Recursion : std::uint8_t { none, subdirectories };

class FileList;
class SpilledRuns;
class SpillMerge;

// What keeps a list that is being gathered within the memory it may take: when the
// list holds entriesAtMost() entries, it hands them to takeEntries(), which leaves
// it none (FileList::clearEntries) and keeps them elsewhere.
class GatheringBound {
 public:
  virtual ~GatheringBound() = default;
  virtual std::size_t entriesAtMost() const = 0;
  // The directories found stay in memory whatever becomes of the entries; past
  // this many bytes of them (kDirectoryBytes and the name each) gathering ends
  // with std::bad_alloc, as when memory runs out.
  virtual std::uint64_t directoryBytesAtMost() const = 0;
  static constexpr std::uint64_t kDirectoryBytes = 120;
  // The list holds the files found since the last call, in the order of their
  // gathering (a directory's files in byte order of their names, also those of a
  // directory that is not yet done), and knows the tree found so far.
  virtual void takeEntries(FileList& list) = 0;
};

class FileList {
 public:
  FileList() = default;
  // Gathers the files of skeleton from the host.
  FileList(const IString& skeleton, Recursion recursion);
  // The same, from fileSystem, which must outlive the list, with helpers threads
  // besides the caller's; the list is the same whatever their number. progress,
  // when given, is told how far gathering has come. The files of a directory
  // with more than largeDirectory candidates are taken in the order the directory
  // was read and then put in order here, which holds them once, not twice.
  // bound, when given, keeps the list within the memory it may take.
  FileList(const IString& skeleton, Recursion recursion, FileSystem& fileSystem,
           unsigned helpers = 0, const GatheringProgress& progress = {},
           std::size_t largeDirectory = kLargeDirectory, GatheringBound* bound = nullptr);

  static constexpr std::size_t kLargeDirectory = std::size_t{1} << 16;

  FileList(const FileList&) = default;
  FileList(FileList&&) = default;
  FileList& operator=(const FileList&) = default;
  FileList& operator=(FileList&&) = default;

  // With the entries kept in runs, when the list was too large for memory.
  std::size_t size() const;
  bool empty() const { return size() == 0; }
  // The entries held in memory: all of them, unless the list is kept in runs.
  // REQUIRES: 1 <= position <= the number held.
  const FileEntry& at(std::size_t position) const { return entries_[position - 1]; }
  // Adds an entry at the end; the list no longer knows its tree.
  void append(FileEntry entry);

  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

  // Reads every entry of the list in its order, from memory or from its runs.
  class Reader {
   public:
    explicit Reader(const FileList& list);
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    ~Reader();
    // The next entry, valid until the next call; none at the end, or where a run
    // could not be read (status()).
    const FileEntry* next();
    const Status& status() const;
    // The directory of the runs, for a report of status().
    const std::string& where() const { return list_.scratchDirectory(); }

   private:
    const FileList& list_;
    std::size_t at_ = 0;
    std::unique_ptr<SpillMerge> merge_;
  };

  // The list's runs: those of the entries handed to a GatheringBound, each in the
  // order of the list; the entries held in memory are the last run, in that order
  // too. The list is then read in order by merging them (Reader).
  void keepRuns(std::shared_ptr<const SpilledRuns> runs);
  bool spilled() const { return runs_ != nullptr; }
  // The directory of the runs' scratch file; empty when there are none.
  const std::string& scratchDirectory() const;
  // Every directory gathering found, whatever the list's order.
  const GatheredTree& directoriesFound() const { return tree_; }
  // The entries held in memory, in the list's order.
  const ChunkedVector<FileEntry>& entriesHeld() const { return entries_; }
  // Forgets the entries held in memory; the list knows its tree as before.
  void clearEntries();

  // Removes every entry for which remove(entry) holds, keeping the others in their
  // order; gives the number removed.
  template <typename Predicate>
  std::size_t removeIf(Predicate remove) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (remove(entries_[i])) continue;
      if (kept != i) entries_[kept] = std::move(entries_[i]);
      ++kept;
    }
    const std::size_t removed = entries_.size() - kept;
    entries_.truncate(kept);
    return removed;
  }

  // Puts the entry at index order[k] (from 0) at index k.
  // REQUIRES: order is a permutation of 0 .. size() - 1.
  void reorder(const std::vector<std::uint32_t>& order);

  // The tree the list was gathered from, while the list is in the order of its
  // gathering (removals keep it); none once it is reordered or appended to.
  const GatheredTree* tree() const { return tree_.empty() || !inGatheredOrder_ ? nullptr : &tree_; }

  // The directories that exist but could not be searched, and the objects found
  // in a directory that could not be looked up (for another reason than being
  // gone), in the order gathering met them. A start directory that does not exist
  // is no failure.
  const std::vector<SearchFailure>& failures() const { return failures_; }

  // Whether the start directory is the root directory of the host: the skeleton
  // names it ("\*.log"), or the working directory is "/".
  bool startsAtRoot() const { return startsAtRoot_; }

  // The objects gathering left alone because the program's form cannot carry their
  // names (a name holding "\" or ending in white space), and the first of them, as
  // the listing would name it, with each "\" of its own name and each control
  // character shown as "?".
  std::size_t leftAlone() const { return leftAlone_; }
  const IString& firstLeftAlone() const { return firstLeftAlone_; }

 private:
  void gather(const IString& skeleton, bool recurse, FileSystem& fileSystem, unsigned helpers,
              const GatheringProgress& progress, std::size_t largeDirectory, GatheringBound* bound);
  // Puts the last count entries, all of one directory, in byte order of their names.
  void putLastInNameOrder(std::size_t count);
  // Puts the entry at index base + sourceOf(k) at index base + k, for k below count.
  // REQUIRES: sourceOf is a permutation of 0 .. count - 1.
  template <typename Source>
  void permute(std::size_t base, std::size_t count, Source sourceOf);

  ChunkedVector<FileEntry> entries_;
  // The directories found stay while the list lives: runs name them by serial.
  GatheredTree tree_;
  bool inGatheredOrder_ = true;
  std::shared_ptr<const SpilledRuns> runs_;
  std::vector<SearchFailure> failures_;
  bool startsAtRoot_ = false;
  std::size_t leftAlone_ = 0;
  IString firstLeftAlone_;
};

}  // namespace morva

#endif  // MORVA_LIST_FILE_LIST_H_
