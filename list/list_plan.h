// What a run does to its list after gathering it, the filter and the sort, known
// before gathering begins, so that a list too large for the memory the run may
// take is filtered and sorted a part at a time as it is gathered.
//
// Within the memory, nothing differs from a list held whole: the filter and the
// sort phases filter and sort it as filter() and sortInTurn() do. Past it (the
// entries found reach entriesAtMost()), the entries held are filtered, sorted and
// written to a scratch file as a run (SpilledRuns), and the list holds none again;
// the phases then do the same to the last entries, which stay in memory as the
// last run, and finish() hands the runs to the list, which is read in order from
// them from then on (FileList::Reader). The filter's error lines count the entries
// of every run.
#ifndef MORVA_LIST_LIST_PLAN_H_
#define MORVA_LIST_LIST_PLAN_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "host/file_system.h"
#include "host/text_sink.h"
#include "list/file_list.h"
#include "list/filter.h"
#include "list/sort_key.h"
#include "list/spilled_runs.h"
#include "values/istring.h"
#include "values/status.h"

namespace morva {

class ListPlan : public GatheringBound {
 public:
  // The memory that does not grow with the list (the program, stacks, buffers,
  // the directories read ahead), set aside from the budget; and what each entry
  // held costs at most, the sort's scratch and the allocator's share with it. Of
  // the rest, the entries take half: the tree's directories, the scratch file's
  // pages and the merge take the other.
  static constexpr std::uint64_t kFixedBytes = std::uint64_t{4} << 20;
  static constexpr std::uint64_t kBytesPerEntry = 192;

  // The entries held at most within budget bytes.
  static std::size_t entriesWithin(std::uint64_t budget);
  // The half of the budget, less what is set aside, that the entries take; the
  // merge's buffers take as much.
  static std::uint64_t shareOf(std::uint64_t budget) {
    return budget > kFixedBytes ? (budget - kFixedBytes) / 2 : 0;
  }
  // The least budget that holds count entries.
  static constexpr std::uint64_t budgetFor(std::size_t count) {
    return kFixedBytes + 2 * kBytesPerEntry * count;
  }

  // filterExpression in capitals, empty for none; sortKeys as sortInTurn takes
  // them. The budget is the file system's (FileSystem::memoryBudget).
  ListPlan(const IString& filterExpression, std::vector<SortKey> sortKeys, FileSystem& fileSystem);

  std::size_t entriesAtMost() const override { return entriesAtMost_; }
  // The whole budget: directories that do not fit in it leave room for nothing.
  std::uint64_t directoryBytesAtMost() const override { return budget_; }
  void takeEntries(FileList& list) override;

  // Whether runs were written, or tried.
  bool spilled() const { return runs_ != nullptr; }
  // A run that could not be written: no later phase may run. where() names the
  // directory of the scratch file.
  const Status& status() const { return status_; }
  const std::string& where() const;
  // Whether that failure was to read a run back (to merge runs), not to write one.
  bool readFailed() const { return runs_ && runs_->readFailed(); }
  // How many runs, and the bytes of the scratch file.
  std::size_t runs() const { return runs_ ? runs_->runs() : 0; }
  std::uint64_t scratchBytes() const { return runs_ ? runs_->bytes() : 0; }

  // The filter phase: list filtered (its last run, when it spilled); gives the
  // number of error lines written to errors.
  std::size_t filter(FileList& list, TextSink& errors);
  // The sort phase: list sorted (its last run, when it spilled).
  void sort(FileList& list);
  // After both: a list that spilled is read from its runs from now on.
  void finish(FileList& list);

 private:
  Filter filter_;
  bool filters_;
  std::vector<SortKey> sortKeys_;
  FileSystem& fileSystem_;
  std::uint64_t budget_;
  std::uint64_t share_;
  std::size_t entriesAtMost_;
  std::shared_ptr<SpilledRuns> runs_;
  Status status_;
};

}  // namespace morva

#endif  // MORVA_LIST_LIST_PLAN_H_
