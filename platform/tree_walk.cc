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
// Pieces of one directory handed out ahead of the one delivered: what bounds the
// memory that a directory of a million files takes at a time.
constexpr std::size_t kPiecesAhead = 64;

struct Piece {
  StatPiece stat;
  WorkPool::TicketRef ticket;
};

// A directory of the walk, from its read to its delivery.
struct Stage {
  OriginRef directory;
  std::shared_ptr<DirectoryRead> read;
  WorkPool::TicketRef reading;
  std::deque<Piece> pieces;   // handed out and not yet delivered, in order
  std::size_t handedOut = 0;  // candidates whose stat calls were handed out
};

}  // namespace

TreeWalk::TreeWalk(FileSystem& fileSystem, unsigned helpers)
    : search_(fileSystem), pool_(helpers) {}

void TreeWalk::walk(const OriginRef& root, std::string_view pattern, bool recurse,
                    WalkVisitor& visitor) {
  // One thread reads no further ahead than it must; several read some directories
  // ahead, so that each has work while the caller takes what was found.
  std::size_t ahead = pool_.threads() == 0 ? 1 : 8 * (pool_.threads() + 1);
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
  // Hands out the stat calls of a read directory, up to kPiecesAhead pieces.
  auto handOut = [&](Stage& stage) {
    const DirectoryRead* read = stage.read.get();
    while (stage.handedOut < read->candidates() && stage.pieces.size() < kPiecesAhead) {
      const std::size_t end = std::min(read->candidates(), stage.handedOut + kPiece);
      Piece& piece = stage.pieces.emplace_back();
      piece.stat.begin = stage.handedOut;
      piece.stat.end = end;
      StatPiece* stat = &piece.stat;
      piece.ticket = pool_.submit([this, read, stat] { search_.stat(*read, *stat); });
      stage.handedOut = end;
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
      stages_.push_back(Stage{found, nullptr, nullptr, {}, 0});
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
        for (const Piece& piece : stage.pieces)
          pool.settle(piece.ticket);
      }
    }
  } settle{pool_, stages};

  stages.push_back(Stage{root, nullptr, nullptr, {}, 0});
  while (!stages.empty()) {
    for (; started < stages.size() && started < ahead; ++started)
      startRead(stages[started]);
    // The stat calls of the directories already read, in walk order, so that the
    // threads never wait for the caller.
    for (std::size_t i = 0; i < started && i < 4; ++i) {
      Stage& next = stages[i];
      if (next.handedOut == 0 && pool_.done(next.reading) && next.read->status.ok()) handOut(next);
    }
    Stage& stage = stages.front();
    pool_.wait(stage.reading);
    DirectoryRead& read = *stage.read;
    if (read.status.code() == ERROR_TOO_MANY_OPEN_FILES) {
      // The directories read ahead hold descriptors: they give them back, to be
      // read again in their turn, and from now on none is read ahead.
      for (std::size_t i = 1; i < started; ++i) {
        Stage& later = stages[i];
        pool_.settle(later.reading);
        for (const Piece& piece : later.pieces)
          pool_.settle(piece.ticket);
        later = Stage{std::move(later.directory), nullptr, nullptr, {}, 0};
      }
      started = 1;
      ahead = 1;
      read = DirectoryRead{};
      search_.read(*stage.directory, pattern, recurse, read);
    }
    if (!read.status.ok()) {
      visitor.failed(stage.directory, read.status);
    } else {
      handOut(stage);
      visitor.enter(stage.directory);
      while (!stage.pieces.empty()) {
        pool_.wait(stage.pieces.front().ticket);
        search_.deliver(stage.directory, read, stage.pieces.front().stat, recurse, queueing);
        stage.pieces.pop_front();
        handOut(stage);
      }
    }
    stages.pop_front();
    --started;
  }
}

}  // namespace morva
