#include "platform/tree_walk.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <vector>

namespace morva {

namespace {

// Candidates stat'ed by one piece of work: small enough that a large directory
// keeps every thread busy, large enough that handing work round costs little.
constexpr std::size_t kPiece = 256;

// A directory of the walk, from its read to its delivery.
struct Stage {
  OriginRef directory;
  std::shared_ptr<DirectoryRead> read;
  WorkPool::TicketRef reading;
  std::vector<WorkPool::TicketRef> pieces;  // stat calls, in order; empty until split
  bool split = false;
};

}  // namespace

TreeWalk::TreeWalk(FileSystem& fileSystem, unsigned helpers)
    : search_(fileSystem), pool_(helpers) {}

void TreeWalk::walk(const OriginRef& root, std::string_view pattern, bool recurse,
                    WalkVisitor& visitor) {
  // One thread reads no further ahead than it must; several read some directories
  // ahead, so that each has work while the caller takes what was found.
  const std::size_t ahead = pool_.threads() == 0 ? 1 : 8 * (pool_.threads() + 1);
  std::deque<Stage> stages;
  std::size_t started = 0;  // stages whose read has been handed out

  auto startRead = [&](Stage& stage) {
    stage.read = std::make_shared<DirectoryRead>();
    const SearchOrigin* directory = stage.directory.get();
    DirectoryRead* read = stage.read.get();
    stage.reading = pool_.submit([this, directory, read, pattern, recurse] {
      search_.read(*directory, pattern, recurse, *read);
    });
  };
  auto split = [&](Stage& stage) {
    stage.split = true;
    DirectoryRead* read = stage.read.get();
    for (std::size_t begin = 0; begin < read->candidates(); begin += kPiece) {
      const std::size_t end = std::min(read->candidates(), begin + kPiece);
      stage.pieces.push_back(
          pool_.submit([this, read, begin, end] { search_.stat(*read, begin, end); }));
    }
  };

  // Hands what deliver() finds to the visitor, and queues the directories found.
  class Queueing : public FoundObjects {
   public:
    Queueing(WalkVisitor& visitor, std::deque<Stage>& stages)
        : visitor_(visitor), stages_(stages) {}
    void file(const FILEFINDBUF4& record) override { visitor_.file(record); }
    void directory(const OriginRef& found, std::string_view name) override {
      visitor_.directory(found, name);
      stages_.push_back(Stage{found, nullptr, nullptr, {}, false});
    }

   private:
    WalkVisitor& visitor_;
    std::deque<Stage>& stages_;
  } queueing(visitor, stages);

  // Work handed out refers to the stages: whatever ends the walk, none is left
  // running when they go.
  struct Settle {
    WorkPool& pool;
    std::deque<Stage>& stages;
    ~Settle() {
      for (Stage& stage : stages) {
        if (stage.reading) pool.settle(stage.reading);
        for (const WorkPool::TicketRef& piece : stage.pieces)
          pool.settle(piece);
      }
    }
  } settle{pool_, stages};

  stages.push_back(Stage{root, nullptr, nullptr, {}, false});
  while (!stages.empty()) {
    for (; started < stages.size() && started < ahead; ++started)
      startRead(stages[started]);
    // The stat calls of the directories already read, in walk order, so that the
    // threads never wait for the caller.
    for (std::size_t i = 0; i < started && i < 4; ++i) {
      Stage& next = stages[i];
      if (!next.split && pool_.done(next.reading) && next.read->status.ok()) split(next);
    }
    Stage& stage = stages.front();
    pool_.wait(stage.reading);
    DirectoryRead& read = *stage.read;
    if (read.status.code() == ERROR_TOO_MANY_OPEN_FILES) {
      // Reads ahead hold descriptors; now that those before it are delivered, the
      // read may find one.
      read = DirectoryRead{};
      search_.read(*stage.directory, pattern, recurse, read);
    }
    if (!read.status.ok()) {
      visitor.failed(stage.directory, read.status);
    } else {
      if (!stage.split) split(stage);
      visitor.enter(stage.directory);
      for (std::size_t piece = 0; piece < stage.pieces.size(); ++piece) {
        pool_.wait(stage.pieces[piece]);
        const std::size_t begin = piece * kPiece;
        search_.deliver(stage.directory, read, begin, std::min(read.candidates(), begin + kPiece),
                        recurse, queueing);
      }
    }
    stages.pop_front();
    --started;
  }
}

}  // namespace morva
