// The delete phase: the file of every entry of a list deleted, each only while it
// is still the object that was listed (search/deletion.h), and each outcome told
// in the list's order. Where the file system makes each request wait (a network
// or FUSE file system), many files are in flight at once; elsewhere one at a
// time, which is fastest there.
//
// An interrupt (SIGINT, SIGTERM, SIGHUP) ends the phase between files: the files
// in hand are finished and their outcomes told, then the program ends as the
// signal ends it. The list keeps its entries.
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

// How many files are handed out at once where requests wait, and how many threads
// carry them, the caller's among them.
inline constexpr std::size_t kDeletionsInFlight = 4096;
inline constexpr unsigned kDeletionThreads = 64;

void deleteListed(const FileList& list, FileSystem& fileSystem, DeletionOutcomes& outcomes);

}  // namespace morva

#endif  // MORVA_LIST_DELETE_PHASE_H_
