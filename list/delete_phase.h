// The delete phase: the file of every entry of a list deleted, each only while it
// is still the object that was listed (search/deletion.h), and each outcome told
// in the list's order.
//
// One loop takes the list a batch at a time. How many files a batch holds and how
// many threads carry it is one policy, chosen before each batch from what the file
// system of its first file answered when the deletion first met it (InFlight; one
// not met yet counts as local): where requests do not wait, one file at a
// time on the caller's thread, in the list's order, which is fastest there; where
// they wait (a network or FUSE file system), thousands of files at once, each
// directory of the batch one piece of work on a thread of its own, and a
// directory that holds more than its share of the batch split into several (the
// kernel lets a directory's renames and unlinks take turns, but the stat of each
// object aside and the time each request waits go on beside them).
//
// An interrupt (SIGINT, SIGTERM, SIGHUP) ends the phase between files: no file is
// begun after it, the files in hand are finished and their outcomes told, then the
// program ends as the signal ends it. A signal that the process ignores (nohup's
// SIGHUP) is no interrupt: the deletion goes on with every file. Should the signal
// let through not end the program, the phase goes on with the files not begun.
// The list keeps its entries.
//
// Threads. The caller's thread owns the batch: its files (an entry and what became
// of it), their grouping by directory and the tickets of the pieces of work. A
// piece of work gets raw pointers to the files of its directory and writes only
// their outcomes; it reads their entries' names and directory nodes, never copies
// a text or an OriginRef (their counts are not atomic). The caller reads an
// outcome only after WorkPool::wait() on that file's piece, whose mutex hands the
// writes over. A stop flag, set by whichever thread sees an interrupt first, is
// the one thing the pieces share; the Deletion (its directory cache and random
// names) has a mutex of its own. Every piece of a batch is settled before the
// batch goes, on every way out: a piece that throws (out of memory) stops the
// others from beginning another file, and the exception reaches the caller only
// once none of them runs.
#ifndef MORVA_LIST_DELETE_PHASE_H_
#define MORVA_LIST_DELETE_PHASE_H_

#include <string>

#include "host/file_system.h"
#include "list/file_list.h"
#include "values/status.h"

namespace morva {

class DeletionOutcomes {
 public:
  virtual ~DeletionOutcomes() = default;
  virtual void deleted(const FileEntry& entry) = 0;
  // keptAs: the name the file was left under when it could not be put back.
  virtual void failed(const FileEntry& entry, const Status& status, const std::string& keptAs) = 0;
  // Just before an interrupt takes effect.
  virtual void interrupted() {}
};

// How many files a batch holds, and how many threads carry it, the caller's
// among them.
struct InFlight {
  std::size_t files;
  unsigned threads;
};
// Where requests do not wait, and where they do.
inline constexpr InFlight kOneAtATime{1, 1};
inline constexpr InFlight kManyInFlight{4096, 64};

// Gives why the list ended early: a list kept in runs that could not be read to
// its end (no file after that point is deleted).
Status deleteListed(const FileList& list, FileSystem& fileSystem, DeletionOutcomes& outcomes);

}  // namespace morva

#endif  // MORVA_LIST_DELETE_PHASE_H_
