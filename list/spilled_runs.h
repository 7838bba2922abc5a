// The part of a list that did not fit in memory: runs of entries, each already in
// the list's order, in one unnamed scratch file (FileSystem::openScratchFile), so
// that nothing is left of them however the program ends.
//
// A run holds the entries of a stretch of the gathering, as a search found them:
// the values of FoundFile and the serial of the entry's directory, which stays in
// memory with the rest of the tree. SpillMerge reads runs back together, with a
// last run held in memory, each a buffer at a time, and gives their entries in the
// order of the keys; entries that the keys leave equal come in the order of their
// gathering (the serial of the directory, then the name), as the stable sort of a
// list held in memory gives them, whichever runs they are in.
//
// The runs are few whatever the budget: as soon as the last `fanIn` runs are of
// one level (a run written is of level 0), they are merged into one run of the
// next level, written after them. So each entry is written once a level, some
// log(runs) / log(fanIn) times, and at most (fanIn - 1) runs of each level are
// read together at the end.
#ifndef MORVA_LIST_SPILLED_RUNS_H_
#define MORVA_LIST_SPILLED_RUNS_H_

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "files/file_entry.h"
#include "host/file_system.h"
#include "list/gathered_tree.h"
#include "list/sort_key.h"
#include "values/chunked_vector.h"
#include "values/status.h"

namespace morva {

class SpilledRuns {
 public:
  // keys: those that decide the order, primary first, each field once and a name
  // key, if any, last (decidingKeys in sort.h); none for the order of gathering.
  // readMemory: the bytes the buffers of a merge may take together.
  SpilledRuns(FileSystem& fileSystem, std::vector<SortKey> keys, std::uint64_t readMemory);
  SpilledRuns(const SpilledRuns&) = delete;
  SpilledRuns& operator=(const SpilledRuns&) = delete;
  ~SpilledRuns();

  // Writes entries, found in tree and already in the order of the keys, as one
  // more run; merges the last runs as they come to be of one level.
  Status write(const ChunkedVector<FileEntry>& entries, const GatheredTree& tree);

  // The entries of every run.
  std::size_t entries() const { return entries_; }
  std::size_t runs() const { return runs_.size(); }
  // The bytes written to the scratch file, merges included.
  std::uint64_t bytes() const { return written_; }
  // The directory the scratch file is in, once opened or tried.
  const std::string& where() const { return where_; }
  const std::vector<SortKey>& keys() const { return keys_; }

  // How many runs of a level are merged into one.
  std::size_t fanIn() const { return fanIn_; }
  // Whether the last failure of write() was one to read a run back, in a merge.
  bool readFailed() const { return readFailed_; }

 private:
  friend class SpillMerge;
  struct Run {
    std::uint64_t offset;
    std::uint64_t bytes;
    unsigned level;
  };
  class Writer;

  // Merges the runs from first on into one, written at the end of the file.
  Status mergeFrom(std::size_t first, const GatheredTree& tree);

  FileSystem& fileSystem_;
  std::vector<SortKey> keys_;
  std::uint64_t readMemory_;
  std::size_t fanIn_;
  std::vector<Run> runs_;
  FileSystem::File file_ = -1;
  std::string where_;
  std::uint64_t written_ = 0;
  std::size_t entries_ = 0;
  bool readFailed_ = false;
};

class SpillMerge {
 public:
  // Reads the runs from firstRun on together with memoryRun, if given, the last.
  // tree: the directories the entries were found in.
  SpillMerge(const SpilledRuns& runs, const GatheredTree& tree,
             const ChunkedVector<FileEntry>* memoryRun, std::size_t firstRun = 0);
  SpillMerge(const SpillMerge&) = delete;
  SpillMerge& operator=(const SpillMerge&) = delete;

  // The next entry, valid until the next call; none at the end or once a run could
  // not be read.
  const FileEntry* next();
  const Status& status() const { return status_; }

 private:
  // One run being read: what is left of it on disk, the bytes read and not yet
  // taken, and its first entry not yet given, with that entry's keys.
  struct Source {
    std::uint64_t offset = 0;  // of the next bytes to read
    std::uint64_t end = 0;
    std::vector<char> buffer;
    std::size_t taken = 0;
    std::size_t filled = 0;
    const ChunkedVector<FileEntry>* memory = nullptr;  // the run held in memory
    std::size_t memoryAt = 0;
    FileEntry read;
    const FileEntry* head = nullptr;  // none once the run is done
    std::array<std::uint64_t, 4> words{};
    std::string spelled;  // the full name, where a name key decides
  };

  // Makes the source's next entry its head, or none when it is done.
  void advance(Source& source);
  bool readRecord(Source& source);
  bool before(const Source& a, const Source& b) const;
  void siftDown(std::size_t at);

  const SpilledRuns& runs_;
  const GatheredTree& tree_;
  std::size_t bufferBytes_ = 0;
  std::size_t numbers_ = 0;  // numeric keys, before any name key
  bool byName_ = false;
  bool nameDescending_ = false;
  std::vector<Source> sources_;
  std::vector<std::uint32_t> heap_;  // sources with a head, the first before the others
  bool started_ = false;
  Status status_;
};

}  // namespace morva

#endif  // MORVA_LIST_SPILLED_RUNS_H_
