#include "host/process.h"

#include <alloca.h>
#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <initializer_list>
#include <new>

namespace morva {

namespace {

void defaultPipeSignal() {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(SIGPIPE, &action, nullptr);
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  sigprocmask(SIG_UNBLOCK, &pipe, nullptr);
}

// Where memory is so short that the C++ runtime found none for its reserve at
// start, the exception that says so cannot be made either, and the runtime ends
// the program at once; so can an exception that escapes where none may. Either is
// the out-of-memory of a program that throws nothing else that escapes.
[[noreturn]] void outOfMemoryAtTheEnd() {
  const std::exception_ptr thrown = std::current_exception();
  bool outOfMemory = !thrown;
  if (thrown) {
    try {
      std::rethrow_exception(thrown);
    } catch (const std::bad_alloc&) {
      outOfMemory = true;
    } catch (...) {
    }
  }
  if (outOfMemory) {
    reportOutOfMemory();
    ::_exit(1);
  }
  std::abort();
}

// Grows the main thread's stack by up to bytes now, while there is room, so that
// unwinding an exception deep in a run finds its pages already there: where a
// limit on address space binds, the stack cannot grow later.
void growStack(std::size_t bytes) {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    bytes = std::min<std::size_t>(bytes, static_cast<std::size_t>(limit.rlim_cur) / 2);
  }
  auto* area = static_cast<volatile char*>(alloca(bytes));
  for (std::size_t at = 0; at < bytes; at += 4096)
    area[at] = 0;
}

}  // namespace

void prepareProcess() {
  std::set_terminate(outOfMemoryAtTheEnd);
  growStack(128 * 1024);
  defaultPipeSignal();
  // A fixed threshold: blocks of a megabyte and more are mapped on their own and
  // unmapped when freed, instead of the threshold rising after the first one.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
}

void giveBackFreeMemory() {
  malloc_trim(0);
}

sigset_t interruptSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

InterruptsHeld::InterruptsHeld() : held_(interruptSignals()) {
  pthread_sigmask(SIG_BLOCK, &held_, &before_);
}

InterruptsHeld::~InterruptsHeld() {
  pthread_sigmask(SIG_SETMASK, &before_, nullptr);
}

bool InterruptsHeld::pending() const {
  sigset_t waiting;
  sigemptyset(&waiting);
  if (sigpending(&waiting) != 0) return false;
  bool interrupt = false;
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    if (sigismember(&waiting, signal) != 1) continue;
    struct sigaction action {};
    if (sigaction(signal, nullptr, &action) == 0 && (action.sa_flags & SA_SIGINFO) == 0 &&
        action.sa_handler == SIG_IGN) {
      // Ignored (nohup's SIGHUP): held back, it stays pending; taken here, it is
      // gone, as it would have been had it not been held back.
      sigset_t one;
      sigemptyset(&one);
      sigaddset(&one, signal);
      const struct timespec now {};
      sigtimedwait(&one, nullptr, &now);
      continue;
    }
    interrupt = true;
  }
  return interrupt;
}

void InterruptsHeld::letThrough() const {
  pthread_sigmask(SIG_SETMASK, &before_, nullptr);
  pthread_sigmask(SIG_BLOCK, &held_, nullptr);
}

void reportOutOfMemory() {
  static constexpr char kLine[] = "ERROR: out of memory\r\n";
  while (::write(2, kLine, sizeof kLine - 1) < 0 && errno == EINTR) {
  }
}

void endOnClosedPipe() {
  defaultPipeSignal();
  raise(SIGPIPE);
  // Only a process that cannot receive the signal at all gets here.
  _exit(128 + SIGPIPE);
}

}  // namespace morva
