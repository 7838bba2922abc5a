// A run of deletions, one after the other on one thread: a piece of work of the
// delete phase, most often the files of one directory.
//
// Where the file system makes each request wait (a network or FUSE file system),
// each file after the first of a directory is renamed onto the private name where
// the one before it stands, checked: that rename removes the one before, and a
// file costs one request in its directory's queue (the kernel lets a directory's
// renames and unlinks take turns) and one beside it (the stat of what went
// aside), where a rename aside to a new name and an unlink cost three in the
// queue (the new name looked up, the rename, the unlink). What the rename removes
// is the listed object, checked at a name no one else can know, as the unlink it
// stands for would remove. A file whose check fails goes back, and the next file
// goes aside to a new name. Elsewhere each file is deleted as Deletion::remove
// deletes it.
#ifndef MORVA_SEARCH_DELETION_RUN_H_
#define MORVA_SEARCH_DELETION_RUN_H_

#include <string>
#include <string_view>

#include "search/deletion.h"

namespace morva {

class DeletionRun {
 public:
  // What became of a file: as Deletion::remove tells it.
  struct Outcome {
    Status status;
    std::string keptAs;
  };

  explicit DeletionRun(Deletion& deletion) : deletion_(deletion) {}
  DeletionRun(const DeletionRun&) = delete;
  DeletionRun& operator=(const DeletionRun&) = delete;
  // Finishes the file in hand, whatever else went wrong.
  ~DeletionRun();

  // Deletes the object named name in directory, as Deletion::remove does. outcome
  // is filled when it is known: at once, by a later remove(), or by finish(); it
  // must stay where it is until then.
  void remove(const OriginRef& directory, std::string_view name, const FileIdentity& identity,
              Outcome& outcome);
  // Deletes the file still standing checked under a private name, if any, and
  // fills its outcome.
  void finish();

 private:
  Deletion& deletion_;
  // The directory of the last file, held open while the run stays in it.
  DirectoryRef open_;
  const SearchOrigin* directory_ = nullptr;
  Deletion::Way way_ = Deletion::Way::aside;
  // The file in hand: checked, listed, standing under a private name.
  Outcome* pending_ = nullptr;
  std::string pendingAt_;
  std::string pendingListed_;
  FileIdentity pendingIdentity_;
};

}  // namespace morva

#endif  // MORVA_SEARCH_DELETION_RUN_H_
