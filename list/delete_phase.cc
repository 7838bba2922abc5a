#include "list/delete_phase.h"

#include <atomic>
#include <unordered_map>
#include <vector>

#include "host/process.h"
#include "search/deletion.h"
#include "search/work_pool.h"

namespace morva {

namespace {

void tell(DeletionOutcomes& outcomes, const FileEntry& entry, const Status& status,
          const std::string& keptAs) {
  if (status.ok()) {
    outcomes.deleted(entry);
  } else {
    outcomes.failed(entry, status, keptAs);
  }
}

// A file of a batch, and what became of it.
struct InFlight {
  const FileEntry* entry = nullptr;
  std::size_t group = 0;  // the piece of work that deletes it
  bool attempted = false;
  Status status;
  std::string keptAs;
};

}  // namespace

void deleteListed(const FileList& list, FileSystem& fileSystem, DeletionOutcomes& outcomes) {
  Deletion deletion(fileSystem);
  const InterruptsHeld interrupts;
  std::string keptAs;
  auto next = list.begin();
  const auto end = list.end();
  // One file at a time until a file system is met whose requests wait.
  for (; next != end && !deletion.requestsWait(); ++next) {
    const Status status = next->remove(deletion, keptAs);
    tell(outcomes, *next, status, keptAs);
    if (interrupts.pending()) {
      outcomes.interrupted();
      interrupts.letThrough();
    }
  }
  if (next == end) return;

  // Then many, a batch at a time. A directory's renames and unlinks take turns
  // in the host's kernel, so each directory of a batch is one piece of work that
  // deletes its files in turn, and the directories go at once. An entry that no
  // search found is deleted by its full name, on this thread. The threads get
  // pointers to their entries and slots, which stay where they are until the
  // batch is told; they touch no text's count (FileEntry::remove of a found entry
  // reads its name and directory node only).
  WorkPool pool(kDeletionThreads - 1);
  std::atomic<bool> stopping{false};
  while (next != end) {
    std::vector<InFlight> batch;
    for (; next != end && batch.size() < kDeletionsInFlight; ++next)
      batch.emplace_back().entry = &*next;
    std::vector<std::vector<InFlight*>> groups;
    std::unordered_map<const SearchOrigin*, std::size_t> groupOf;
    for (InFlight& file : batch) {
      if (!file.entry->origin()) {
        file.status = file.entry->remove(deletion, file.keptAs);
        file.attempted = true;
        continue;
      }
      const auto [at, fresh] = groupOf.try_emplace(file.entry->origin().get(), groups.size());
      if (fresh) groups.emplace_back();
      file.group = at->second;
      groups[at->second].push_back(&file);
    }
    std::vector<WorkPool::TicketRef> tickets;
    tickets.reserve(groups.size());
    for (const std::vector<InFlight*>& group : groups) {
      tickets.push_back(pool.submit([&deletion, &stopping, &interrupts, &group] {
        for (InFlight* file : group) {
          // The interrupts are held back from every thread; a pending one is seen
          // here too, and no file is begun after it.
          if (stopping.load(std::memory_order_relaxed) || interrupts.pending()) {
            stopping.store(true, std::memory_order_relaxed);
            return;
          }
          file->status = file->entry->remove(deletion, file->keptAs);
          file->attempted = true;
        }
      }));
    }
    // Told in the list's order. After an interrupt no file is begun; those in hand
    // are finished and told, the rest of the batch is not.
    for (InFlight& file : batch) {
      if (file.entry->origin()) pool.wait(tickets[file.group]);
      if (file.attempted) tell(outcomes, *file.entry, file.status, file.keptAs);
      if (!stopping && interrupts.pending()) {
        stopping = true;
        for (const WorkPool::TicketRef& ticket : tickets)
          pool.wait(ticket);
      }
    }
    if (stopping) {
      outcomes.interrupted();
      interrupts.letThrough();
    }
  }
}

}  // namespace morva
