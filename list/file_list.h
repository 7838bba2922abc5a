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
#include <deque>
#include <vector>

#include "files/file_entry.h"
#include "platform/istring.h"

namespace morva {

class FileList {
 public:
  FileList() = default;
  // Gathers the files of skeleton; recurse's lowest bit asks for the directories below.
  FileList(const IString& skeleton, int recurse);

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  // REQUIRES: 1 <= position <= size().
  const FileEntry& at(std::size_t position) const { return entries_[position - 1]; }
  void append(FileEntry entry) { entries_.push_back(std::move(entry)); }

  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

  // Removes every entry for which remove(entry) holds, keeping the others in their
  // order; gives the number removed.
  template <typename Predicate>
  std::size_t removeIf(Predicate remove) {
    auto kept = entries_.begin();
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (remove(*it)) continue;
      if (kept != it) *kept = std::move(*it);
      ++kept;
    }
    const auto removed = static_cast<std::size_t>(entries_.end() - kept);
    entries_.erase(kept, entries_.end());
    return removed;
  }

  // Puts the entry at index order[k] (from 0) at index k.
  // REQUIRES: order is a permutation of 0 .. size() - 1.
  void reorder(const std::vector<std::uint32_t>& order);

 private:
  void gather(const IString& skeleton, bool recurse);

  std::deque<FileEntry> entries_;
};

}  // namespace morva

#endif  // MORVA_LIST_FILE_LIST_H_
