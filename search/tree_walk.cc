#include "search/tree_walk.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <new>
#include <unordered_map>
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

  explicit Stage(OriginRef found) : directory(std::move(found)) {}

  OriginRef directory;
  std::shared_ptr<Reading> reading;
  WorkPool::TicketRef readTicket;
  WorkPool* pool = nullptr;  // that its work was handed to
  bool waits = false;        // its file system makes each request wait
};

// One walk: the stages from the directory the caller takes next to the last one
// found, the first `started_` of them handed out to be read.
class Walk : public FoundObjects {
 public:
  Walk(TreeSearch& search, WorkPool& pool, std::unique_ptr<WorkPool>& waitingPool,
       std::string_view pattern, bool recurse, WalkVisitor& visitor, bool grow)
      : search_(search),
        pool_(pool),
        waitingPool_(waitingPool),
        pattern_(pattern),
        recurse_(recurse),
        visitor_(visitor),
        grow_(grow) {}
  Walk(const Walk&) = delete;
  Walk& operator=(const Walk&) = delete;
  // Work handed out refers to the stages: whatever ends the walk, none is left
  // running when they go.
  ~Walk() override {
    for (Stage& stage : stages_)
      finish(stage);
  }

  // rootWaits: whether the root's file system makes each request wait.
  void run(const OriginRef& root, bool rootWaits) {
    waits_.emplace(root->identity.device, grow_ && rootWaits);
    stages_.emplace_back(root);
    while (!stages_.empty()) {
      startWhatMay();
      Stage& stage = stages_.front();
      if (!waitFor(stage)) continue;
      DirectoryRead& read = stage.reading->read;
      if (!read.status.ok()) {
        visitor_.failed(stage.directory, read.status);
      } else {
        visitor_.enter(stage.directory);
        search_.deliver(stage.directory, read, recurse_, *this);
      }
      --started_[stage.waits];
      stages_.pop_front();
    }
  }

  // What deliver() finds goes to the visitor; the directories also join the walk.
  void file(const FoundFile& found) override { visitor_.file(found); }
  void lookupFailed(std::string_view name, const Status& status) override {
    visitor_.lookupFailed(name, status);
  }
  void leftAlone(std::string_view name) override { visitor_.leftAlone(name); }
  void directory(const OriginRef& found, std::string_view name) override {
    visitor_.directory(found, name);
    stages_.emplace_back(found);
  }
  std::size_t filesInReadOrderFrom() const override { return visitor_.filesInReadOrderFrom(); }
  void putFilesInOrder(std::size_t count) override { visitor_.putFilesInOrder(count); }

 private:
  // Hands out the reads of the stages not yet started, in their order, while the
  // next one's kind has fewer read ahead than it may.
  void startWhatMay() {
    for (std::size_t next = started_[0] + started_[1]; next < stages_.size(); ++next) {
      Stage& stage = stages_[next];
      stage.waits = waits(*stage.directory);
      if (started_[stage.waits] >= ahead(stage.waits)) return;
      startRead(stage);
      ++started_[stage.waits];
    }
  }

  // How many directories of a kind may be read ahead. One thread reads no further
  // ahead than it must; several read some directories ahead, so that each has
  // work while the caller takes what was found. Where requests wait, many more,
  // so that many requests are in flight.
  std::size_t ahead(bool waiting) {
    const std::size_t most = waiting                ? 8 * TreeWalk::kThreadsWhereRequestsWait
                             : pool_.threads() == 0 ? 1
                                                    : 8 * (pool_.threads() + 1);
    return std::min(most, aheadAtMost_);
  }

  // Whether the file system of directory makes each request wait, asked once a
  // device: of the root, then of a mount below it when the walk meets it.
  bool waits(const SearchOrigin& directory) {
    const auto known = waits_.find(directory.identity.device);
    if (known != waits_.end()) return known->second;
    const bool waiting = grow_ && search_.requestsWait(directory);
    waits_.emplace(directory.identity.device, waiting);
    return waiting;
  }

  // The pool for a kind of directory: where requests wait, many threads, made
  // when first needed; the parents of the directories read ahead then stay open,
  // so that none is opened twice (a shortage of descriptors closes them again).
  WorkPool& poolFor(bool waiting) {
    if (!waiting || threadsLetGo_) return pool_;
    if (!waitingPool_) {
      waitingPool_ = std::make_unique<WorkPool>(TreeWalk::kThreadsWhereRequestsWait - 1);
      search_.keepOpen(ahead(true));
    }
    return *waitingPool_;
  }

  // Hands out the read of stage's directory; the reading thread hands out the stat
  // calls of its names, a piece at a time, as they come. The work gets raw
  // pointers: the stage holds its directory and its reading until finish().
  void startRead(Stage& stage) {
    stage.reading = std::make_shared<Stage::Reading>();
    prepare(stage);
    WorkPool* pool = &poolFor(stage.waits);
    stage.pool = pool;
    const SearchOrigin* directory = stage.directory.get();
    Stage::Reading* reading = stage.reading.get();
    stage.readTicket = pool->submit([this, pool, directory, reading] {
      search_.read(*directory, pattern_, recurse_, reading->read,
                   [this, pool, reading](StatPiece& piece) {
                     const DirectoryRead* read = &reading->read;
                     StatPiece* stat = &piece;
                     // Its place is made before it is handed out, so that no piece
                     // handed out goes unwaited for (an empty place is skipped).
                     WorkPool::TicketRef& ticket = reading->statting.emplace_back();
                     ticket = pool->submit([this, read, stat] { search_.stat(*read, *stat); });
                   });
    });
  }

  // What the read of stage is told before it starts: where requests wait, smaller
  // pieces of stat calls, so that the directory the caller waits for is done sooner.
  void prepare(Stage& stage) {
    DirectoryRead& read = stage.reading->read;
    read.pieceShift = stage.waits ? TreeWalk::kPieceShiftWhereRequestsWait : StatPiece::kShift;
    read.inReadOrderFrom = visitor_.filesInReadOrderFrom();
  }

  // Waits for every piece of work handed out for stage, whatever it threw.
  void finish(Stage& stage) {
    if (!stage.readTicket) return;
    stage.pool->settle(stage.readTicket);
    for (const WorkPool::TicketRef& ticket : stage.reading->statting)
      stage.pool->settle(ticket);
  }

  // Waits for the work of stage, the first. False when it is to be read again
  // with less in flight: each directory read ahead holds a descriptor and memory
  // until it is delivered, and where either runs short, half as many are read
  // ahead from then on (the stat calls of each still spread over the threads);
  // where memory runs short with one read ahead, the many threads where requests
  // wait go too. Only what so little in flight cannot do either fails.
  bool waitFor(Stage& stage) {
    try {
      stage.pool->wait(stage.readTicket);
      if (stage.reading->read.status.code() == ERROR_TOO_MANY_OPEN_FILES && inFlight() > 1) {
        fewerInFlight(false);
        return false;
      }
      for (const WorkPool::TicketRef& ticket : stage.reading->statting)
        stage.pool->wait(ticket);
      return true;
    } catch (const std::bad_alloc&) {
      if (inFlight() == 1 && (threadsLetGo_ || !waitingPool_)) throw;
      fewerInFlight(inFlight() == 1);
      return false;
    }
  }

  std::size_t inFlight() const { return started_[0] + started_[1]; }

  // Every stage started is settled and made to start again, from now on half as
  // many at a time; with letThreadsGo, on the few threads of the CPUs.
  void fewerInFlight(bool letThreadsGo) {
    aheadAtMost_ = std::max<std::size_t>(1, inFlight() / 2);
    for (std::size_t i = 0; i < inFlight(); ++i) {
      finish(stages_[i]);
      stages_[i] = Stage(std::move(stages_[i].directory));
    }
    started_[0] = started_[1] = 0;
    if (letThreadsGo) {
      threadsLetGo_ = true;
      waitingPool_.reset();
    }
  }

  TreeSearch& search_;
  WorkPool& pool_;
  std::unique_ptr<WorkPool>& waitingPool_;
  const std::string_view pattern_;
  const bool recurse_;
  WalkVisitor& visitor_;
  const bool grow_;
  std::deque<Stage> stages_;
  // Stages whose read has been handed out, of each kind (waits or not): together
  // the first ones of stages_.
  std::size_t started_[2] = {0, 0};
  std::unordered_map<std::uint32_t, bool> waits_;  // by device
  // Lowered where descriptors or memory run short.
  std::size_t aheadAtMost_ = static_cast<std::size_t>(-1);
  bool threadsLetGo_ = false;  // memory ran short: no pool of many threads any more
};

}  // namespace

TreeWalk::TreeWalk(FileSystem& fileSystem, unsigned helpers, bool growWhereRequestsWait)
    : search_(fileSystem), pool_(helpers), growWhereRequestsWait_(growWhereRequestsWait) {}

TreeWalk::~TreeWalk() = default;

Status TreeWalk::openRoot(std::string_view programText, OriginRef& root) {
  const Status status = search_.openRoot(programText, root);
  if (status.ok() && growWhereRequestsWait_) requestsWait_ = search_.requestsWait(*root);
  return status;
}

void TreeWalk::walk(const OriginRef& root, std::string_view pattern, bool recurse,
                    WalkVisitor& visitor) {
  Walk(search_, pool_, waitingPool_, pattern, recurse, visitor, growWhereRequestsWait_)
      .run(root, requestsWait_);
}

}  // namespace morva
