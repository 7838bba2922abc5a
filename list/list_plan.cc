/*
 * Sizes a list's in-memory share from the file system's budget and, each time gathering passes it,
 * filters, sorts and writes the held entries as one run.
 */
#include "list/list_plan.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "list/sort.h"

namespace morva {

namespace {

// At least one entry: a budget of 4 MiB plus 384000 bytes gives a share of 192000 and so 1000
// entries, while a budget at or below 4 MiB gives a share of 0, clamped to 1.
std::size_t entriesInShare(std::uint64_t share) {
  return static_cast<std::size_t>(std::clamp<std::uint64_t>(
      share / ListPlan::kBytesPerEntry, 1, std::numeric_limits<std::size_t>::max()));
}

}  // namespace

std::size_t ListPlan::entriesWithin(std::uint64_t budget) {
  return entriesInShare(shareOf(budget));
}

ListPlan::ListPlan(const IString& filterExpression, std::vector<SortKey> sortKeys,
                   FileSystem& fileSystem)
    : filter_(filterExpression),
      filters_(!filterExpression.empty()),
      sortKeys_(std::move(sortKeys)),
      fileSystem_(fileSystem),
      budget_(fileSystem.memoryBudget()),
      share_(shareOf(budget_)),
      entriesAtMost_(entriesInShare(share_)) {}

const std::string& ListPlan::where() const {
  static const std::string kNowhere;
  return runs_ ? runs_->where() : kNowhere;
}

void ListPlan::takeEntries(FileList& list) {
  if (!runs_) {
    // A gathered list: its full names are unique.
    runs_ = std::make_shared<SpilledRuns>(fileSystem_, decidingKeys(sortKeys_, true), share_);
  }
  // Once a run could not be written, what is found goes nowhere: no phase runs.
  if (status_.ok()) {
    // apply() adds this run's entries to the counts of unknown words, so filter() later writes
    // error lines for every run.
    if (filters_) filter_.apply(list);
    sortInTurn(list, sortKeys_);
    status_ = runs_->write(list.entriesHeld(), list.directoriesFound());
  }
  // Cleared even after a failed write, so the list stays within the budget while gathering goes
  // on.
  list.clearEntries();
}

std::size_t ListPlan::filter(FileList& list, TextSink& errors) {
  filter_.apply(list);
  return filter_.writeErrors(errors);
}

void ListPlan::sort(FileList& list) {
  sortInTurn(list, sortKeys_);
}

void ListPlan::finish(FileList& list) {
  if (runs_) list.keepRuns(runs_);
}

}  // namespace morva
