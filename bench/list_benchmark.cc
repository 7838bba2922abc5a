// Filter, sort and listing of a list of a million entries held in memory, without
// the file system: `cmake -DMORVA_BENCHMARKS=ON` builds it as list_benchmark.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "files/file_entry.h"
#include "list/file_list.h"
#include "list/filter.h"
#include "list/sort.h"
#include "report/listing.h"

namespace morva {
namespace {

// Also the count each benchmark reports as items processed per iteration.
constexpr std::size_t kEntries = 1000000;

// Packs the day (1 to 28, valid in every month) in the low five bits, the month from bit 5 and the
// upper value from bit 9.
std::uint16_t dateWord(std::mt19937_64& random) {
  return static_cast<std::uint16_t>((1 + random() % 28) | (1 + random() % 12) << 5 |
                                    (15 + random() % 31) << 9);
}

// A million entries in a thousand directories, with log-uniform sizes and stamps
// spread over thirty years.
const FileList& million() {
  // Built once, on the first call, from a fixed seed, so every benchmark and run sees the same
  // list.
  static const FileList list = [] {
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> exponent(0, 32);
    FileList built;
    std::vector<IString> directories;
    // Names ".\d0" to ".\d999"; entry i goes into directory i / 1000, so each holds 1000 entries.
    for (int d = 0; d < 1000; ++d)
      directories.push_back(IString(("."
                                     "\\d" +
                                     std::to_string(d))
                                        .c_str()));
    for (std::size_t i = 0; i < kEntries; ++i) {
      FILEFINDBUF4 record;
      // Names are drawn from ten million numbers, so some repeat; snprintf keeps them within
      // achName.
      std::snprintf(record.achName, sizeof record.achName, "file%07zu.dat", random() % 10000000);
      // One entry in twenty has size 0; the rest are 2 to a power drawn uniformly from 0 to 32,
      // which spreads sizes log-uniformly.
      record.cbFile =
          random() % 20 == 0 ? 0 : static_cast<std::uint64_t>(std::exp2(exponent(random)));
      record.fdateLastWrite.word = dateWord(random);
      record.fdateLastAccess.word = dateWord(random);
      record.fdateCreation.word = dateWord(random);
      record.ftimeLastWrite.word = static_cast<std::uint16_t>(random() % 0xBF7F);
      built.append(FileEntry(record, directories[i / 1000]));
    }
    return built;
  }();
  return list;
}

// Discards the text, but DoNotOptimize keeps the writes from being dropped.
class NullSink : public TextSink {
 public:
  void write(std::string_view text) override { benchmark::DoNotOptimize(text.data()); }
};

void filterBy(benchmark::State& state, const char* expression) {
  for (auto _ : state) {
    // Copying the million entries, and below destroying the copy, are kept out of the timing, so
    // only the filter is measured.
    state.PauseTiming();
    FileList list = million();
    state.ResumeTiming();
    NullSink errors;
    filter(list, expression, errors);
    benchmark::DoNotOptimize(list.size());
    state.PauseTiming();
    list = FileList();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kEntries));
}

void sortBy(benchmark::State& state, std::vector<SortKey> keys) {
  for (auto _ : state) {
    state.PauseTiming();
    FileList list = million();
    state.ResumeTiming();
    // The keys are passed in the order given; sortInTurn decides how that order ranks them.
    sortInTurn(list, keys);
    benchmark::DoNotOptimize(list.size());
    state.PauseTiming();
    list = FileList();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kEntries));
}

void BM_FilterSize(benchmark::State& state) {
  filterBy(state, "S,GT,1000");
}
void BM_FilterSizeAndLastWrite(benchmark::State& state) {
  filterBy(state, "S,GT,1000,LW,LT,20100101");
}
void BM_SortSizeDescending(benchmark::State& state) {
  sortBy(state, {SortKey::sizeDescending});
}
void BM_SortBySizeDescendingThenName(benchmark::State& state) {
  sortBy(state, {SortKey::nameAscending, SortKey::sizeDescending});
}
void BM_SortLastWriteCreationName(benchmark::State& state) {
  sortBy(state,
         {SortKey::nameDescending, SortKey::creationAscending, SortKey::lastWriteDescending});
}
void BM_SortByName(benchmark::State& state) {
  sortBy(state, {SortKey::nameAscending});
}

// The listing only reads the shared list, so no copy is taken.
void BM_Listing(benchmark::State& state) {
  for (auto _ : state) {
    NullSink out;
    benchmark::DoNotOptimize(writeListing(million(), out).ok());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kEntries));
}

BENCHMARK(BM_FilterSize)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterSizeAndLastWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortSizeDescending)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortBySizeDescendingThenName)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortLastWriteCreationName)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortByName)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Listing)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace morva

BENCHMARK_MAIN();
