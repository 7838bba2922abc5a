#include "search/tree_walk.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <vector>

namespace morva {

namespace {

// A directory of the walk, from its read to its delivery.
struct Stage {
  // What the reading thread fills in: the read, and the stat calls it handed out.
  struct Reading {
    DirectoryRead read;
    std::deque<WorkPool::TicketRef> statting;
  };

  OriginRef directory;
  std::shared_ptr<Reading> reading;
  WorkPool::TicketRef readTicket;
};

}  // namespace

TreeWalk::TreeWalk(FileSystem& fileSystem, unsigned helpers)
    : search_(fileSystem), pool_(helpers) {}

void TreeWalk::walk(const OriginRef& root, std::string_view pattern, bool recurse,
                    WalkVisitor& visitor) {
  // One thread reads no further ahead than it must; several read some directories
  // ahead, so that each has work while the caller takes what was found. A directory
  // read ahead is stat'ed ahead too, a piece at a time as its names come.
  std::size_t ahead = pool_.threads() == 0 ? 1 : 8 * (pool_.threads() + 1);
  std::deque<Stage> stages;
  std::size_t started = 0;  // stages whose read has been handed out

  auto startRead = [&](Stage& stage) {
    stage.reading = std::make_shared<Stage::Reading>();
    const SearchOrigin* directory = stage.directory.get();
    Stage::Reading* reading = stage.reading.get();
    stage.readTicket = pool_.submit([this, directory, reading, pattern, recurse] {
      search_.read(*directory, pattern, recurse, reading->read, [this, reading](StatPiece& piece) {
        const DirectoryRead* read = &reading->read;
        StatPiece* stat = &piece;
        reading->statting.push_back(
            pool_.submit([this, read, stat] { search_.stat(*read, *stat); }));
      });
    });
  };
  // Waits for what was handed out for stage, whatever it threw.
  auto settle = [this](Stage& stage) {
    if (!stage.readTicket) return;
    pool_.settle(stage.readTicket);
    for (const WorkPool::TicketRef& ticket : stage.reading->statting)
      pool_.settle(ticket);
  };

  // Hands what deliver() finds to the visitor, and queues the directories found.
  class Queueing : public FoundObjects {
   public:
    Queueing(WalkVisitor& visitor, std::deque<Stage>& stages)
        : visitor_(visitor), stages_(stages) {}
    void file(const FILEFINDBUF4& record) override { visitor_.file(record); }
    void directory(const OriginRef& found, std::string_view name) override {
      visitor_.directory(found, name);
      stages_.push_back(Stage{found, nullptr, nullptr});
    }

   private:
    WalkVisitor& visitor_;
    std::deque<Stage>& stages_;
  } queueing(visitor, stages);

  // Work handed out refers to the stages: whatever ends the walk, none is left
  // running when they go.
  struct Settle {
    std::deque<Stage>& stages;
    const decltype(settle)& settleStage;
    ~Settle() {
      for (Stage& stage : stages)
        settleStage(stage);
    }
  } settleAll{stages, settle};

  stages.push_back(Stage{root, nullptr, nullptr});
  while (!stages.empty()) {
    for (; started < stages.size() && started < ahead; ++started)
      startRead(stages[started]);
    Stage& stage = stages.front();
    pool_.wait(stage.readTicket);
    if (stage.reading->read.status.code() == ERROR_TOO_MANY_OPEN_FILES) {
      // The directories read ahead hold descriptors: they give them back, to be
      // read again in their turn, and from now on none is read ahead.
      for (std::size_t i = 0; i < started; ++i) {
        settle(stages[i]);
        stages[i] = Stage{std::move(stages[i].directory), nullptr, nullptr};
      }
      started = 1;
      ahead = 1;
      stage.reading = std::make_shared<Stage::Reading>();
      DirectoryRead& read = stage.reading->read;
      search_.read(*stage.directory, pattern, recurse, read,
                   [&](StatPiece& piece) { search_.stat(read, piece); });
    }
    for (const WorkPool::TicketRef& ticket : stage.reading->statting)
      pool_.wait(ticket);
    const DirectoryRead& read = stage.reading->read;
    if (!read.status.ok()) {
      visitor.failed(stage.directory, read.status);
    } else {
      visitor.enter(stage.directory);
      search_.deliver(stage.directory, read, recurse, queueing);
    }
    stages.pop_front();
    --started;
  }
}

}  // namespace morva
