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

// One walk: the stages from the directory the caller takes next to the last one
// found, the first `started_` of them handed out to be read.
class Walk : public FoundObjects {
 public:
  Walk(TreeSearch& search, WorkPool& pool, std::string_view pattern, bool recurse,
       WalkVisitor& visitor)
      : search_(search), pool_(pool), pattern_(pattern), recurse_(recurse), visitor_(visitor) {}
  Walk(const Walk&) = delete;
  Walk& operator=(const Walk&) = delete;
  // Work handed out refers to the stages: whatever ends the walk, none is left
  // running when they go.
  ~Walk() override {
    for (Stage& stage : stages_)
      finish(stage);
  }

  void run(const OriginRef& root) {
    stages_.push_back(Stage{root, nullptr, nullptr});
    while (!stages_.empty()) {
      for (; started_ < stages_.size() && started_ < ahead_; ++started_)
        startRead(stages_[started_]);
      Stage& stage = stages_.front();
      pool_.wait(stage.readTicket);
      if (stage.reading->read.status.code() == ERROR_TOO_MANY_OPEN_FILES) readAgainAlone(stage);
      for (const WorkPool::TicketRef& ticket : stage.reading->statting)
        pool_.wait(ticket);
      const DirectoryRead& read = stage.reading->read;
      if (!read.status.ok()) {
        visitor_.failed(stage.directory, read.status);
      } else {
        visitor_.enter(stage.directory);
        search_.deliver(stage.directory, read, recurse_, *this);
      }
      stages_.pop_front();
      --started_;
    }
  }

  // What deliver() finds goes to the visitor; the directories also join the walk.
  void file(const FILEFINDBUF4& record) override { visitor_.file(record); }
  void directory(const OriginRef& found, std::string_view name) override {
    visitor_.directory(found, name);
    stages_.push_back(Stage{found, nullptr, nullptr});
  }

 private:
  // Hands out the read of stage's directory; the reading thread hands out the stat
  // calls of its names, a piece at a time, as they come. The work gets raw
  // pointers: the stage holds its directory and its reading until finish().
  void startRead(Stage& stage) {
    stage.reading = std::make_shared<Stage::Reading>();
    const SearchOrigin* directory = stage.directory.get();
    Stage::Reading* reading = stage.reading.get();
    stage.readTicket = pool_.submit([this, directory, reading] {
      search_.read(*directory, pattern_, recurse_, reading->read,
                   [this, reading](StatPiece& piece) {
                     const DirectoryRead* read = &reading->read;
                     StatPiece* stat = &piece;
                     reading->statting.push_back(
                         pool_.submit([this, read, stat] { search_.stat(*read, *stat); }));
                   });
    });
  }

  // Waits for every piece of work handed out for stage, whatever it threw.
  void finish(Stage& stage) {
    if (!stage.readTicket) return;
    pool_.settle(stage.readTicket);
    for (const WorkPool::TicketRef& ticket : stage.reading->statting)
      pool_.settle(ticket);
  }

  // The directories read ahead hold descriptors: they give them back, to be read
  // again in their turn, and from now on none is read ahead. stage, the first, is
  // read again on this thread.
  void readAgainAlone(Stage& stage) {
    for (std::size_t i = 0; i < started_; ++i) {
      finish(stages_[i]);
      stages_[i] = Stage{std::move(stages_[i].directory), nullptr, nullptr};
    }
    started_ = 1;
    ahead_ = 1;
    stage.reading = std::make_shared<Stage::Reading>();
    DirectoryRead& read = stage.reading->read;
    search_.read(*stage.directory, pattern_, recurse_, read,
                 [&](StatPiece& piece) { search_.stat(read, piece); });
  }

  TreeSearch& search_;
  WorkPool& pool_;
  const std::string_view pattern_;
  const bool recurse_;
  WalkVisitor& visitor_;
  // One thread reads no further ahead than it must; several read some directories
  // ahead, so that each has work while the caller takes what was found.
  std::size_t ahead_ = pool_.threads() == 0 ? 1 : 8 * (pool_.threads() + 1);
  std::deque<Stage> stages_;
  std::size_t started_ = 0;  // stages whose read has been handed out
};

}  // namespace

TreeWalk::TreeWalk(FileSystem& fileSystem, unsigned helpers)
    : search_(fileSystem), pool_(helpers) {}

void TreeWalk::walk(const OriginRef& root, std::string_view pattern, bool recurse,
                    WalkVisitor& visitor) {
  Walk(search_, pool_, pattern, recurse, visitor).run(root);
}

}  // namespace morva
