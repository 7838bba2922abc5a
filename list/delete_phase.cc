#include "list/delete_phase.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

#include "host/process.h"
#include "search/deletion.h"
#include "search/deletion_run.h"
#include "search/work_pool.h"

namespace morva {

namespace {

// A file of a batch, and what became of it. The entry is a copy: a list kept in
// runs hands out each entry only until the next.
struct FileInHand {
  explicit FileInHand(const FileEntry& listed) : entry(listed) {}
  FileEntry entry;
  std::uint32_t piece = 0;  // the piece of work that deletes it, when it has an origin
  bool begun = false;
  DeletionRun::Outcome outcome;
};

// The files handed out at once, and the pieces of work that delete them. Whatever
// ends a batch, a return or an exception, no piece of it runs any longer once the
// batch is gone.
class Batch {
 public:
  Batch(WorkPool& pool, Deletion& deletion, const InterruptsHeld& interrupts)
      : pool_(pool), deletion_(deletion), interrupts_(interrupts) {}
  Batch(const Batch&) = delete;
  Batch& operator=(const Batch&) = delete;
  ~Batch() { settle(); }

  // Adds files from reader, up to count in all.
  void fill(FileList::Reader& reader, std::size_t count) {
    while (files_.size() < count) {
      const FileEntry* next = reader.next();
      if (next == nullptr) return;
      files_.emplace_back(*next);
    }
  }
  bool empty() const { return files_.empty(); }
  // The first file not begun, or none.
  const FileEntry* first() const { return files_.empty() ? nullptr : &files_.front().entry; }

  // Deletes the files of the batch and tells each outcome in the batch's order as
  // soon as it is known; where requests wait, each piece's files in turn
  // (DeletionRun). After an interrupt no file is begun: those in hand are finished
  // and told, and true is returned. The files told leave the batch; those not
  // begun stay in it.
  bool run(DeletionOutcomes& outcomes, bool requestsWait);

 private:
  // Stops the pieces from beginning another file and waits until none runs.
  void settle() noexcept {
    stop_.store(true, std::memory_order_relaxed);
    for (const WorkPool::TicketRef& ticket : tickets_)
      pool_.settle(ticket);
  }
  // Whether a file may be begun: no interrupt has come. The first to see one stops
  // every piece.
  bool mayBegin() {
    if (stop_.load(std::memory_order_relaxed)) return false;
    if (!interrupts_.pending()) return true;
    stop_.store(true, std::memory_order_relaxed);
    return false;
  }
  void remove(FileInHand& file) {
    file.outcome.status = file.entry.remove(deletion_, file.outcome.keptAs);
    file.begun = true;
  }

  WorkPool& pool_;
  Deletion& deletion_;
  const InterruptsHeld& interrupts_;
  std::vector<FileInHand> files_;
  // The files that have an origin, grouped by it; each group is one piece of work.
  std::vector<FileInHand*> grouped_;
  std::vector<WorkPool::TicketRef> tickets_;
  std::atomic<bool> stop_{false};
};

bool Batch::run(DeletionOutcomes& outcomes, bool requestsWait) {
  stop_.store(false, std::memory_order_relaxed);
  // An entry that no search found is deleted by its full name, on this thread: its
  // texts are its own, and copying them is no work for another thread.
  grouped_.clear();
  for (FileInHand& file : files_) {
    if (file.entry.origin()) {
      grouped_.push_back(&file);
    } else if (mayBegin()) {
      remove(file);
    }
  }
  std::stable_sort(grouped_.begin(), grouped_.end(), [](const FileInHand* a, const FileInHand* b) {
    return a->entry.origin().get() < b->entry.origin().get();
  });
  // A directory's files are one piece, or where the batch holds few directories,
  // several: its renames and unlinks take turns in the kernel, but the stat of the
  // object aside and the waits of each request go on beside them.
  const std::size_t threads = pool_.threads() + 1;
  const std::size_t mostInAPiece =
      std::max<std::size_t>(1, (grouped_.size() + threads - 1) / threads);
  std::size_t pieces = 0;
  std::size_t inPiece = 0;
  for (std::size_t i = 0; i < grouped_.size(); ++i) {
    if (i == 0 || grouped_[i]->entry.origin() != grouped_[i - 1]->entry.origin() ||
        inPiece == mostInAPiece) {
      ++pieces;
      inPiece = 0;
    }
    ++inPiece;
    grouped_[i]->piece = static_cast<std::uint32_t>(pieces - 1);
  }
  // Reserved first, so that no ticket handed out can fail to be kept.
  tickets_.reserve(pieces);
  for (std::size_t first = 0; first < grouped_.size();) {
    std::size_t last = first + 1;
    while (last < grouped_.size() && grouped_[last]->piece == grouped_[first]->piece)
      ++last;
    FileInHand* const* begin = grouped_.data() + first;
    FileInHand* const* end = grouped_.data() + last;
    tickets_.push_back(pool_.submit([this, begin, end, requestsWait] {
      if (!requestsWait) {
        // As Deletion::remove deletes each; for the first, the caller looked for an
        // interrupt after the file before.
        for (FileInHand* const* at = begin; at != end && (at == begin || mayBegin()); ++at)
          remove(**at);
        return;
      }
      // The run finishes the file in hand also when this piece throws.
      DeletionRun run(deletion_);
      for (FileInHand* const* at = begin; at != end && mayBegin(); ++at) {
        FileInHand& file = **at;
        run.remove(file.entry.origin(), file.entry.nameView(), file.entry.identity(), file.outcome);
        file.begun = true;
      }
      run.finish();
    }));
    first = last;
  }

  for (FileInHand& file : files_) {
    if (file.entry.origin()) pool_.wait(tickets_[file.piece]);
    if (file.begun) {
      if (file.outcome.status.ok()) {
        outcomes.deleted(file.entry);
      } else {
        outcomes.failed(file.entry, file.outcome.status, file.outcome.keptAs);
      }
    }
    // The pieces look for an interrupt before each file; this thread looks too,
    // for when none is left to begin one.
    if (!stop_.load(std::memory_order_relaxed) && interrupts_.pending()) settle();
  }
  const bool stopped = stop_.load(std::memory_order_relaxed);
  tickets_.clear();
  std::erase_if(files_, [](const FileInHand& file) { return file.begun; });
  return stopped;
}

}  // namespace

Status deleteListed(const FileList& list, FileSystem& fileSystem, DeletionOutcomes& outcomes) {
  Deletion deletion(fileSystem);
  const InterruptsHeld interrupts;
  // No helper thread until a file system is met whose requests wait: a pool of
  // none runs each piece on this thread as it is handed in.
  WorkPool pool(0);
  bool grown = false;
  Batch batch(pool, deletion, interrupts);
  FileList::Reader reader(list);
  for (;;) {
    // The way of the file system of the next file: a list may go through a local
    // tree and a network mount in it in any order.
    if (batch.empty()) batch.fill(reader, 1);
    const FileEntry* first = batch.first();
    if (first == nullptr) return reader.status();
    const InFlight policy =
        first->origin() && deletion.requestsWait(*first->origin()) ? kManyInFlight : kOneAtATime;
    if (policy.threads > 1 && !grown) {
      pool.addThreads(policy.threads - 1);
      grown = true;
    }
    batch.fill(reader, policy.files);
    if (batch.run(outcomes, policy.threads > 1)) {
      outcomes.interrupted();
      // Where the signal does not end the program, the files not begun go on.
      interrupts.letThrough();
    }
  }
}

}  // namespace morva
