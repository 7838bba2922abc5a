/*
 * Keeps the entries that do not fit in memory as sorted runs of fixed-layout records in one
 * scratch file, and merges them back in key order. SpilledRuns::write turns each sorted batch into
 * a run through Writer, which buffers records and appends them at the current end of the file
 * (written_). When the last fanIn runs share a level, mergeFrom streams them through a SpillMerge
 * and appends the result as one run of the next level. SpillMerge keeps a min-heap of sources, one
 * per disk run plus an optional in-memory run. Each record is decoded back into a FileEntry, with
 * its directory found again in the tree by serial.
 */
#include "list/spilled_runs.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "list/sort.h"

namespace morva {

namespace {

// A record: this head, then the name's bytes. The scratch file is read only by
// the process that wrote it, so the head is kept as the machine lays it out.
struct RecordHead {
  std::uint32_t directory;  // its serial in the tree
  std::uint16_t nameLength;
  std::uint8_t attributes;
  std::uint8_t unused = 0;
  std::uint64_t size;
  std::uint64_t allocated;
  std::int64_t lastWrite;
  std::int64_t lastAccess;
  std::int64_t creation;
  FileIdentity identity;
};

constexpr std::size_t kWriteBuffer = std::size_t{1} << 20;
// A run is read this much at a time at most, and at least a record.
constexpr std::size_t kMostReadBuffer = std::size_t{64} << 10;
constexpr std::size_t kLeastReadBuffer = std::size_t{4} << 10;
// The smallest read buffer holds any whole record, so a single fill in readRecord can always
// complete a record that has begun.
static_assert(sizeof(RecordHead) + kLongestName < kLeastReadBuffer);

}  // namespace

// Records appended to the scratch file, a buffer at a time.
class SpilledRuns::Writer {
 public:
  // A run begins wherever the file ends when its writer is made; finish measures its length from
  // this offset.
  explicit Writer(SpilledRuns& runs) : runs_(runs), offset_(runs.written_) {
    buffer_.reserve(kWriteBuffer);
  }

  Status add(const FileEntry& entry) {
    const FoundFile found = entry.found();
    RecordHead head{};
    head.directory = found.origin->serial;
    head.nameLength = static_cast<std::uint16_t>(found.name.size());
    head.attributes = static_cast<std::uint8_t>(found.attributes);
    head.size = found.size;
    head.allocated = found.allocated;
    head.lastWrite = found.lastWrite;
    head.lastAccess = found.lastAccess;
    head.creation = found.creation;
    head.identity = found.identity;
    // A record that would overrun the buffer flushes it first, so the buffer never grows past the
    // size it was given.
    if (buffer_.size() + sizeof head + found.name.size() > kWriteBuffer) {
      if (const Status status = flush(); !status.ok()) return status;
    }
    const auto* headBytes = reinterpret_cast<const char*>(&head);
    buffer_.insert(buffer_.end(), headBytes, headBytes + sizeof head);
    buffer_.insert(buffer_.end(), found.name.begin(), found.name.end());
    return Status();
  }

  // Writes what is left; gives the run's place in the file.
  Status finish(Run& run) {
    if (const Status status = flush(); !status.ok()) return status;
    // Every run starts at level 0; mergeFrom raises the level of the runs it writes.
    run = Run{offset_, runs_.written_ - offset_, 0};
    return Status();
  }

 private:
  // The seam writes all of it or fails.
  Status flush() {
    if (buffer_.empty()) return Status();
    std::size_t wrote = 0;
    const Status status =
        runs_.fileSystem_.writeFile(runs_.file_, buffer_.data(), buffer_.size(), wrote);
    // written_ counts even a partial write, so it stays at the true end of the file after a
    // failure.
    runs_.written_ += wrote;
    if (!status.ok()) return status;
    buffer_.clear();
    return Status();
  }

  SpilledRuns& runs_;
  const std::uint64_t offset_;
  std::vector<char> buffer_;
};

SpilledRuns::SpilledRuns(FileSystem& fileSystem, std::vector<SortKey> keys,
                         std::uint64_t readMemory)
    : fileSystem_(fileSystem),
      keys_(std::move(keys)),
      readMemory_(readMemory),
      fanIn_(static_cast<std::size_t>(
          std::clamp<std::uint64_t>(readMemory / kMostReadBuffer, 4, 64))) {}

SpilledRuns::~SpilledRuns() {
  // Closing drops the file: it has no name.
  if (file_ >= 0) static_cast<void>(fileSystem_.closeFile(file_));
}

Status SpilledRuns::write(const ChunkedVector<FileEntry>& entries, const GatheredTree& tree) {
  // The file is opened on the first write; after a failed open, file_ is set back to -1 so the
  // next write tries again.
  if (file_ < 0) {
    if (const Status status = fileSystem_.openScratchFile(file_, where_); !status.ok()) {
      file_ = -1;
      return status;
    }
  }
  Writer writer(*this);
  for (const FileEntry& entry : entries) {
    if (const Status status = writer.add(entry); !status.ok()) return status;
  }
  Run run{};
  if (const Status status = writer.finish(run); !status.ok()) return status;
  runs_.push_back(run);
  entries_ += entries.size();
  // The last runs, once fanIn of them are of one level, become one of the next.
  while (runs_.size() >= fanIn_) {
    const std::size_t first = runs_.size() - fanIn_;
    const unsigned level = runs_.back().level;
    if (!std::all_of(runs_.begin() + static_cast<std::ptrdiff_t>(first), runs_.end(),
                     [&](const Run& r) { return r.level == level; })) {
      break;
    }
    if (const Status status = mergeFrom(first, tree); !status.ok()) return status;
  }
  return Status();
}

Status SpilledRuns::mergeFrom(std::size_t first, const GatheredTree& tree) {
  const unsigned level = runs_[first].level + 1;
  Writer writer(*this);
  // The merge reads only the runs from first on. Its output is appended beyond the end of each of
  // them, so its reads and writes never overlap.
  SpillMerge merge(*this, tree, nullptr, first);
  while (const FileEntry* entry = merge.next()) {
    if (const Status status = writer.add(*entry); !status.ok()) return status;
  }
  if (!merge.status().ok()) {
    readFailed_ = true;
    return merge.status();
  }
  Run run{};
  if (const Status status = writer.finish(run); !status.ok()) return status;
  run.level = level;
  // The merged runs are dropped from the list, but their bytes stay in the file and in bytes().
  runs_.erase(runs_.begin() + static_cast<std::ptrdiff_t>(first), runs_.end());
  runs_.push_back(run);
  return Status();
}

SpillMerge::SpillMerge(const SpilledRuns& runs, const GatheredTree& tree,
                       const ChunkedVector<FileEntry>* memoryRun, std::size_t firstRun)
    : runs_(runs), tree_(tree) {
  // Numeric keys come first and a name key last, so numbers_ counts the keys whose sort words lead
  // the comparison.
  for (SortKey key : runs.keys()) {
    if (fieldOf(key) == SortField::name) {
      byName_ = true;
      nameDescending_ = isDescending(key);
    } else {
      ++numbers_;
    }
  }
  const std::size_t onDisk = runs.runs_.size() - firstRun;
  sources_.resize(onDisk + (memoryRun != nullptr ? 1 : 0));
  for (std::size_t i = 0; i < onDisk; ++i) {
    const SpilledRuns::Run& run = runs.runs_[firstRun + i];
    sources_[i].offset = run.offset;
    sources_[i].end = run.offset + run.bytes;
  }
  if (memoryRun != nullptr) sources_.back().memory = memoryRun;
  if (onDisk > 0) {
    // Example: 1 MiB over 4 runs is 256 KiB each, held to 64 KiB. Over 1000 runs it is about 1
    // KiB, raised to 4 KiB.
    bufferBytes_ = static_cast<std::size_t>(
        std::clamp<std::uint64_t>(runs.readMemory_ / onDisk, kLeastReadBuffer, kMostReadBuffer));
  }
}

bool SpillMerge::readRecord(Source& source) {
  auto available = [&] { return source.filled - source.taken; };
  auto fill = [&] {
    // What is left moves to the front; the rest of the buffer is read.
    std::memmove(source.buffer.data(), source.buffer.data() + source.taken, available());
    source.filled = available();
    source.taken = 0;
    const std::size_t wanted = static_cast<std::size_t>(
        std::min<std::uint64_t>(source.buffer.size() - source.filled, source.end - source.offset));
    std::size_t got = 0;
    const Status status = runs_.fileSystem_.readFileAt(
        runs_.file_, source.offset, source.buffer.data() + source.filled, wanted, got);
    source.offset += got;
    source.filled += got;
    if (!status.ok()) {
      status_ = status;
      return false;
    }
    // A short read means the file ended before the run did; the caller treats this as a failure.
    return got == wanted;
  };
  if (source.buffer.empty()) source.buffer.resize(bufferBytes_);
  if (available() < sizeof(RecordHead) && !fill()) return false;
  // advance calls this only while bytes remain, so a head still incomplete here means the run was
  // cut short.
  if (available() < sizeof(RecordHead)) return false;
  RecordHead head;
  std::memcpy(&head, source.buffer.data() + source.taken, sizeof head);
  // A length beyond kLongestName is not read for; the check below rejects it.
  if (head.nameLength <= kLongestName && available() < sizeof head + head.nameLength && !fill()) {
    return false;
  }
  if (head.nameLength > kLongestName || available() < sizeof head + head.nameLength ||
      head.directory >= tree_.directories.size()) {
    // Not what was written: the run ends here, and says why.
    status_ = Status::fromErrno(EIO);
    return false;
  }
  // The name views this source's buffer, which its next fill moves.
  const char* name = source.buffer.data() + source.taken + sizeof head;
  source.taken += sizeof head + head.nameLength;
  const FoundFile found{std::string_view(name, head.nameLength),
                        head.attributes,
                        head.size,
                        head.allocated,
                        head.lastWrite,
                        head.lastAccess,
                        head.creation,
                        true,
                        head.identity,
                        tree_.directories[head.directory]};
  source.read = FileEntry::inTree(found);
  return true;
}

void SpillMerge::advance(Source& source) {
  source.head = nullptr;
  if (source.memory != nullptr) {
    // Entries of the memory run are given by pointer, in their stored order.
    if (source.memoryAt < source.memory->size()) source.head = &(*source.memory)[source.memoryAt++];
  } else if (source.offset < source.end || source.taken < source.filled) {
    if (readRecord(source)) {
      source.head = &source.read;
    } else if (status_.ok()) {
      status_ = Status::fromErrno(EIO);
    }
  }
  if (source.head == nullptr) return;
  const FileEntry& entry = *source.head;
  // Each head's sort words are computed once here, so heap comparisons only compare numbers.
  for (std::size_t k = 0; k < numbers_; ++k)
    source.words[k] = sortWord(runs_.keys_[k], entry);
  if (byName_) {
    source.spelled.clear();
    entry.fullNamePieces().forEach([&](std::string_view piece) { source.spelled.append(piece); });
  }
}

// Ties on every key fall back to the directory's serial, then the name. This matches the stable
// in-memory sort, whichever runs the entries are in.
bool SpillMerge::before(const Source& a, const Source& b) const {
  for (std::size_t k = 0; k < numbers_; ++k) {
    if (a.words[k] != b.words[k]) return a.words[k] < b.words[k];
  }
  if (byName_) {
    const std::strong_ordering order = IString::compareBytes(a.spelled, b.spelled);
    if (order != 0) return nameDescending_ ? order > 0 : order < 0;
  }
  // The order of gathering: directories as they were found, each one's files by name.
  const std::uint32_t serialA = a.head->origin()->serial;
  const std::uint32_t serialB = b.head->origin()->serial;
  if (serialA != serialB) return serialA < serialB;
  return IString::compareBytes(a.head->nameView(), b.head->nameView()) < 0;
}

// A binary min-heap of source indices under before(): the front is always the next entry to give.
void SpillMerge::siftDown(std::size_t at) {
  const std::size_t n = heap_.size();
  for (;;) {
    std::size_t least = at;
    for (std::size_t child = 2 * at + 1; child <= 2 * at + 2 && child < n; ++child) {
      if (before(sources_[heap_[child]], sources_[heap_[least]])) least = child;
    }
    if (least == at) return;
    std::swap(heap_[at], heap_[least]);
    at = least;
  }
}

const FileEntry* SpillMerge::next() {
  if (!started_) {
    started_ = true;
    for (std::uint32_t i = 0; i < sources_.size(); ++i) {
      advance(sources_[i]);
      if (sources_[i].head != nullptr) heap_.push_back(i);
    }
    // Heapify bottom-up, starting from the last node that has a child.
    for (std::size_t at = heap_.size() / 2; at-- > 0;)
      siftDown(at);
  } else if (!heap_.empty()) {
    // The entry given last leaves its run; the run's next one takes its place.
    Source& source = sources_[heap_.front()];
    advance(source);
    if (source.head == nullptr) {
      // A finished source is replaced by the last one and drops out of the heap.
      heap_.front() = heap_.back();
      heap_.pop_back();
    }
    if (!heap_.empty()) siftDown(0);
  }
  // Any failure ends the merge at once; callers tell a failure from the end through status().
  if (!status_.ok() || heap_.empty()) return nullptr;
  return sources_[heap_.front()].head;
}

}  // namespace morva
