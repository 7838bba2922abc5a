// A few threads that run pieces of work handed to them, first come first served,
// and a way to wait for one piece. The thread that waits runs waiting pieces
// itself meanwhile, also pieces handed in while it waits, so a pool of n threads
// keeps n + 1 busy. A pool of no threads
// runs each piece at once, on the caller's thread, when it is handed in.
#ifndef MORVA_SEARCH_WORK_POOL_H_
#define MORVA_SEARCH_WORK_POOL_H_

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "host/mutex.h"
#include "host/thread.h"

namespace morva {

class WorkPool {
 public:
  class Ticket;
  using TicketRef = std::shared_ptr<Ticket>;

  explicit WorkPool(unsigned threads);
  WorkPool(const WorkPool&) = delete;
  WorkPool& operator=(const WorkPool&) = delete;
  // Finishes the work handed in, then ends the threads.
  ~WorkPool();

  unsigned threads() EXCLUDES(mutex_) {
    MutexLock lock(mutex_);
    return static_cast<unsigned>(threads_.size());
  }
  // Starts more threads, as many as the host gives of more; to be called by the
  // thread that made the pool.
  void addThreads(unsigned more) EXCLUDES(mutex_);
  TicketRef submit(std::function<void()> work) EXCLUDES(mutex_);
  // Returns once the work of ticket has run; what it threw is thrown here.
  void wait(const TicketRef& ticket) EXCLUDES(mutex_);
  // Returns once the work of ticket has run, whatever it threw: settles it. An
  // empty ticket is settled already.
  void settle(const TicketRef& ticket) noexcept EXCLUDES(mutex_);

 private:
  void serve() EXCLUDES(mutex_);
  // Runs one piece of waiting work, without the mutex while it runs; false when
  // none waits.
  bool runOne(MutexLock& lock) REQUIRES(mutex_);

  Mutex mutex_;
  std::condition_variable workArrived_;
  std::condition_variable workDone_;
  std::deque<TicketRef> waiting_ GUARDED_BY(mutex_);
  // Threads in settle() waiting for work or their ticket.
  unsigned settling_ GUARDED_BY(mutex_) = 0;
  bool stopping_ GUARDED_BY(mutex_) = false;
  // Made by the constructor and addThreads(), joined by the destructor.
  std::vector<HostThread> threads_ GUARDED_BY(mutex_);
};

// One piece of work handed in. Only the thread that runs it touches work_ and
// failure_ until done_ is set; done_ is read and written with the pool's mutex
// held, so whoever sees it set sees the rest.
class WorkPool::Ticket {
 public:
  explicit Ticket(std::function<void()> work) : work_(std::move(work)) {}

 private:
  friend class WorkPool;
  std::function<void()> work_;
  bool done_ = false;
  std::exception_ptr failure_;
};

// How many threads gathering may use besides the caller's: one fewer than the
// CPUs this process may run on, at most seven, none on a machine of one CPU.
unsigned helperThreads();

}  // namespace morva

#endif  // MORVA_SEARCH_WORK_POOL_H_
