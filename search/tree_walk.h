// The breadth-first walk of a tree: the start directory, then the directories
// found in it in the order found, then those found in them, level by level. The
// directories are read and their objects stat'ed on several threads, ahead of the
// order in which the caller takes them; a large directory's stat calls are spread
// over the threads too. What the caller is handed, and in which order, is exactly
// what one thread would hand it: directory by directory, each directory's objects
// in byte order of their names, each failure in its place.
//
// A directory's objects are stat'ed in the order the directory gives them, while
// it is still being read, and what the calls told is kept until the directory is
// handed over in byte order: the file system answers fastest in its own order,
// and a directory of a million files is read and stat'ed at once on every thread.
// Memory stays bounded: only a few directories ahead of the caller are read, and
// a visitor that can put files in order itself (FoundObjects::filesInReadOrderFrom)
// takes those of a large directory in the order read, so that the directory is
// never held as its stat results and as what the visitor made of them at once.
//
// On a file system where each request waits (a network or FUSE file system, see
// FileSystem::requestsWait), the walk keeps many requests in flight: its
// directories are read on a pool of kThreadsWhereRequestsWait threads, further
// ahead, with stat calls handed out in smaller pieces, so that the directory the
// caller waits for is done sooner. Elsewhere the threads are as many as the CPUs,
// which is fastest there. The walk asks once a device, as it meets it (the start
// directory, then a mount below it), and each directory is read the way of its
// own device: a slow mount met early leaves the local rest of the tree as fast.
// Where descriptors or memory run short for so much in flight, the walk goes on
// with none: one directory at a time, on the caller's thread.
//
// Threads. The caller's thread owns the walk: the queue of stages (one per
// directory, from the one it takes next to the last one found), the tree of found
// directories and every OriginRef. The pools' threads (and the caller's, while it
// waits for a ticket) run two kinds of work, a stage's all on the pool of its
// device's kind: the read of a directory, which
// fills that stage's DirectoryRead and hands out the stat calls of its names a
// piece at a time; and one piece of stat calls, which fills that piece's records.
// The work gets raw pointers to its stage's directory node, read and piece, never
// an OriginRef or an IString to copy (their counts are not atomic): the stage
// keeps all three alive until the work is finished, and nothing removes a stage
// before it has waited for every ticket of it (Walk::finish, also when the walk
// ends early). Results are handed over through the pool: its mutex is held when a
// ticket is marked done and when the caller sees it done, so what the work wrote
// is visible to the caller after WorkPool::wait(). While a stage is read, its
// list of stat tickets is touched only by the reading thread; the caller reads it
// after the read's ticket is done. The file system and the directory cache of the
// search are shared by every thread (the cache has a mutex of its own); the node
// tree is only read by the work, and only grown by the caller, between waits.
#ifndef MORVA_SEARCH_TREE_WALK_H_
#define MORVA_SEARCH_TREE_WALK_H_

#include <memory>
#include <string_view>

#include "host/file_system.h"
#include "search/tree_search.h"
#include "search/work_pool.h"

namespace morva {

// Receives a walk: each directory entered, then what was found in it; or the
// failure that kept a directory from being searched.
class WalkVisitor : public FoundObjects {
 public:
  // The objects that follow are those of directory, the next of the walk.
  virtual void enter(const OriginRef& directory) = 0;
  // directory, the next of the walk, could not be searched.
  virtual void failed(const OriginRef& directory, const Status& status) = 0;
};

class TreeWalk {
 public:
  // Threads, the caller's among them, where requests wait; the stat calls a piece
  // holds there, 2 to this power (64). Smaller pieces finish the directory the
  // caller waits for sooner once the client knows the names, but on a first visit
  // many lookups of new names in one directory wait on each other in the kernel:
  // over latfs at 1 ms, pieces of 8 took 4.0 s cold and 1.0 s warm, of 64 1.2 s
  // both, floor -j 64 -s 1.4 and 1.2 s.
  static constexpr unsigned kThreadsWhereRequestsWait = 64;
  static constexpr unsigned kPieceShiftWhereRequestsWait = 6;

  // helpers: the threads besides the caller's (helperThreads() on this host).
  // growWhereRequestsWait: whether to take more where requests wait.
  TreeWalk(FileSystem& fileSystem, unsigned helpers, bool growWhereRequestsWait = true);
  ~TreeWalk();

  Status openRoot(std::string_view programText, OriginRef& root);
  // Walks the tree below root: in every directory the files whose names match
  // pattern and, with recurse, the directories, which are walked in turn.
  void walk(const OriginRef& root, std::string_view pattern, bool recurse, WalkVisitor& visitor);

 private:
  TreeSearch search_;
  WorkPool pool_;
  // Where requests wait: made when the first such directory is met.
  std::unique_ptr<WorkPool> waitingPool_;
  bool growWhereRequestsWait_;
  bool requestsWait_ = false;  // in the start directory's file system
};

}  // namespace morva

#endif  // MORVA_SEARCH_TREE_WALK_H_
