#include "search/work_pool.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <new>
#include <system_error>

#include "host/process.h"

namespace morva {

WorkPool::WorkPool(unsigned threads) {
  addThreads(threads);
}

void WorkPool::addThreads(unsigned more) {
  MutexLock lock(mutex_);
  threads_.reserve(threads_.size() + more);
  // The threads start with the interrupts held back, and never take them: an
  // interrupt comes to the thread that runs the command, which decides when it
  // may end the run.
  const sigset_t interrupts = interruptSignals();
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &interrupts, &before);
  for (unsigned i = 0; i < more; ++i) {
    try {
      threads_.emplace_back([this] { serve(); }, HostThread::helperStack());
    } catch (const std::system_error&) {
      // The host refuses another thread (a limit on processes, too little
      // address space for its stack): the work runs on the threads there are.
      break;
    } catch (const std::bad_alloc&) {
      // Too little memory for one more: the same, and only memory that truly runs
      // out is an error.
      break;
    }
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

WorkPool::~WorkPool() {
  {
    MutexLock lock(mutex_);
    while (runOne(lock)) {
    }
    stopping_ = true;
  }
  workArrived_.notify_all();
  std::vector<HostThread> threads;
  {
    MutexLock lock(mutex_);
    threads.swap(threads_);
  }
  for (HostThread& thread : threads)
    thread.join();
}

WorkPool::TicketRef WorkPool::submit(std::function<void()> work) {
  auto ticket = std::make_shared<Ticket>(std::move(work));
  bool settling = false;
  {
    MutexLock lock(mutex_);
    waiting_.push_back(ticket);
    if (threads_.empty()) {
      runOne(lock);
      return ticket;
    }
    settling = settling_ > 0;
  }
  workArrived_.notify_one();
  // A thread that waits for its own ticket runs what arrives meanwhile.
  if (settling) workDone_.notify_all();
  return ticket;
}

bool WorkPool::runOne(MutexLock& lock) {
  if (waiting_.empty()) return false;
  TicketRef ticket = std::move(waiting_.front());
  waiting_.pop_front();
  lock.native().unlock();
  try {
    ticket->work_();
  } catch (...) {
    ticket->failure_ = std::current_exception();
  }
  ticket->work_ = nullptr;
  lock.native().lock();
  ticket->done_ = true;
  workDone_.notify_all();
  return true;
}

void WorkPool::serve() {
  MutexLock lock(mutex_);
  for (;;) {
    workArrived_.wait(lock.native(),
                      [this]() REQUIRES(mutex_) { return stopping_ || !waiting_.empty(); });
    if (waiting_.empty()) return;
    runOne(lock);
  }
}

void WorkPool::wait(const TicketRef& ticket) {
  settle(ticket);
  if (ticket->failure_) std::rethrow_exception(ticket->failure_);
}

void WorkPool::settle(const TicketRef& ticket) noexcept {
  if (!ticket) return;
  MutexLock lock(mutex_);
  // Helping with what waits, also what arrives while it waits, brings its turn
  // sooner.
  while (!ticket->done_) {
    if (runOne(lock)) continue;
    ++settling_;
    workDone_.wait(lock.native(),
                   [&]() REQUIRES(mutex_) { return ticket->done_ || !waiting_.empty(); });
    --settling_;
  }
}

unsigned helperThreads() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  unsigned cpus = 1;
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    cpus = static_cast<unsigned>(std::max(1, CPU_COUNT(&allowed)));
  }
  // Past eight threads the file system, not the threads, sets the pace.
  return std::min(cpus, 8u) - 1;
}

}  // namespace morva
