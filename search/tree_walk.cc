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
       WalkVisitor& visitor, bool grow, bool requestsWait)
      : search_(search),
        pool_(pool),
        pattern_(pattern),
        recurse_(recurse),
        visitor_(visitor),
        grow_(grow) {
    if (grow_ && requestsWait) manyInFlight();
  }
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
      DirectoryRead& read = stage.reading->read;
      if (grow_ && read.requestsWait) manyInFlight();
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
  void lookupFailed(std::string_view name, const Status& status) override {
    visitor_.lookupFailed(name, status);
  }
  void directory(const OriginRef& found, std::string_view name) override {
    visitor_.directory(found, name);
    stages_.push_back(Stage{found, nullptr, nullptr});
  }
  std::size_t filesInReadOrderFrom() const override { return visitor_.filesInReadOrderFrom(); }
  void putFilesInOrder(std::size_t count) override { visitor_.putFilesInOrder(count); }

 private:
  // Hands out the read of stage's directory; the reading thread hands out the stat
  // calls of its names, a piece at a time, as they come. The work gets raw
  // pointers: the stage holds its directory and its reading until finish().
  void startRead(Stage& stage) {
    stage.reading = std::make_shared<Stage::Reading>();
    prepare(stage);
    const SearchOrigin* directory = stage.directory.get();
    Stage::Reading* reading = stage.reading.get();
    stage.readTicket = pool_.submit([this, directory, reading] {
      search_.read(*directory, pattern_, recurse_, reading->read,
                   [this, reading](StatPiece& piece) {
                     const DirectoryRead* read = &reading->read;
                     StatPiece* stat = &piece;
                     // Its place is made before it is handed out, so that no piece
                     // handed out goes unwaited for (an empty place is skipped).
                     WorkPool::TicketRef& ticket = reading->statting.emplace_back();
                     ticket = pool_.submit([this, read, stat] { search_.stat(*read, *stat); });
                   });
    });
  }

  // What the read of stage is told before it starts.
  void prepare(Stage& stage) {
    DirectoryRead& read = stage.reading->read;
    read.pieceShift = pieceShift_;
    read.inReadOrderFrom = visitor_.filesInReadOrderFrom();
    // A mount below the start directory may be of another kind.
    const SearchOrigin& directory = *stage.directory;
    read.askWhetherRequestsWait = grow_ && !manyInFlight_ && directory.parent &&
                                  directory.identity.device != directory.parent->identity.device;
  }

  // From now on many requests in flight: more threads, more directories read
  // ahead, smaller pieces of stat calls. The order of what is handed over stays.
  void manyInFlight() {
    if (manyInFlight_) return;
    manyInFlight_ = true;
    const unsigned threads = pool_.threads() + 1;
    if (threads < TreeWalk::kThreadsWhereRequestsWait) {
      pool_.addThreads(TreeWalk::kThreadsWhereRequestsWait - threads);
    }
    pieceShift_ = TreeWalk::kPieceShiftWhereRequestsWait;
    if (!alone_) {
      ahead_ = 8 * (pool_.threads() + 1);
      // The parents of the directories read ahead stay open, so that none is
      // opened twice; a shortage of descriptors closes them again.
      search_.keepOpen(ahead_);
    }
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
    alone_ = true;
    stage.reading = std::make_shared<Stage::Reading>();
    prepare(stage);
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
  const bool grow_;
  bool manyInFlight_ = false;
  bool alone_ = false;  // descriptors ran short: nothing is read ahead any more
  unsigned pieceShift_ = StatPiece::kShift;
};

}  // namespace

TreeWalk::TreeWalk(FileSystem& fileSystem, unsigned helpers, bool growWhereRequestsWait)
    : search_(fileSystem), pool_(helpers), growWhereRequestsWait_(growWhereRequestsWait) {}

Status TreeWalk::openRoot(std::string_view programText, OriginRef& root) {
  const Status status = search_.openRoot(programText, root);
  if (status.ok() && growWhereRequestsWait_) requestsWait_ = search_.requestsWait(root);
  return status;
}

void TreeWalk::walk(const OriginRef& root, std::string_view pattern, bool recurse,
                    WalkVisitor& visitor) {
  Walk(search_, pool_, pattern, recurse, visitor, growWhereRequestsWait_, requestsWait_).run(root);
}

}  // namespace morva
