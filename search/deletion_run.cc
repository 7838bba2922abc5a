#include "search/deletion_run.h"

namespace morva {

DeletionRun::~DeletionRun() {
  try {
    finish();
  } catch (...) {
    // finish() allocates nothing; what it cannot do it tells in the outcome.
  }
}

void DeletionRun::finish() {
  if (pending_ == nullptr) return;
  Outcome& outcome = *pending_;
  pending_ = nullptr;
  FileSystem& fileSystem = deletion_.fileSystem_;
  outcome.status = fileSystem.unlinkAt(open_->get(), pendingAt_.c_str());
  // Not removed: it goes back where it was.
  if (!outcome.status.ok() &&
      !deletion_.putBack(open_->get(), pendingAt_, pendingListed_, way_).ok()) {
    outcome.keptAs = pendingAt_;
  }
}

void DeletionRun::remove(const OriginRef& directory, std::string_view name,
                         const FileIdentity& identity, Outcome& outcome) {
  outcome = Outcome();
  if (!directory) {
    outcome.status = Status(ERROR_INVALID_PARAMETER, "no directory given");
    return;
  }
  if (directory.get() != directory_) {
    finish();
    open_.reset();
    directory_ = nullptr;
    Status status;
    open_ = deletion_.directories_.open(directory, status);
    if (!open_) {
      outcome.status = status;
      return;
    }
    directory_ = directory.get();
  }
  const FileSystem::Directory open = open_->get();
  Deletion::Way way = deletion_.wayOf(*directory, open);
  if (way == Deletion::Way::checkFirst || !deletion_.requestsWait(*directory)) {
    finish();
    outcome.status = deletion_.remove(directory, name, identity, outcome.keptAs);
    return;
  }
  FileSystem& fileSystem = deletion_.fileSystem_;
  const std::string listed(name);
  std::string aside;
  if (pending_ != nullptr) {
    // Onto the one in hand: the rename removes it.
    const Status status = fileSystem.renameOverAt(open, listed.c_str(), pendingAt_.c_str());
    if (status.ok()) {
      pending_->status = Status();
      pending_ = nullptr;
      aside = pendingAt_;
    } else if (Deletion::mayHaveBeenDone(status)) {
      // Its answer lost: what stands at the private name now tells whether it was
      // made.
      ObjectInfo there;
      const Status look = fileSystem.statAt(open, pendingAt_.c_str(), there);
      if (look.ok() && there.identity == pendingIdentity_) {
        outcome.status = status;
        return;
      }
      pending_->status = look.ok() ? Status() : status;
      if (!look.ok()) pending_->keptAs = pendingAt_;
      pending_ = nullptr;
      if (!look.ok()) {
        outcome.status = status;
        return;
      }
      aside = pendingAt_;
    } else if (status.code() == ERROR_FILE_NOT_FOUND) {
      // Gone since it was listed; the one in hand stays in hand.
      outcome.status = status;
      return;
    } else {
      // The file system will not replace that way (or has no room): the one in
      // hand is unlinked, and this one goes aside to a new name.
      finish();
    }
  }
  if (aside.empty()) {
    Status status;
    switch (deletion_.moveAside(*directory, open, listed, way, aside, status)) {
      case Deletion::Moved::aside:
        break;
      case Deletion::Moved::unknown:
        outcome.status = status;
        outcome.keptAs = aside;
        return;
      case Deletion::Moved::notMoved:
        outcome.status = status.code() == ERROR_DISK_FULL
                             ? deletion_.checkAndUnlink(open, listed, identity)
                             : status;
        return;
    }
  }
  // The listed object stays aside, in hand, until the next rename or finish()
  // removes it.
  outcome.status = deletion_.checkAside(open, listed, aside, identity, way, outcome.keptAs);
  if (!outcome.status.ok()) return;
  pending_ = &outcome;
  pendingAt_ = aside;
  pendingListed_ = listed;
  pendingIdentity_ = identity;
  way_ = way;
}

}  // namespace morva
