#include "host/process.h"

#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <initializer_list>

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

}  // namespace

void prepareProcess() {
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

void endOnClosedPipe() {
  defaultPipeSignal();
  raise(SIGPIPE);
  // Only a process that cannot receive the signal at all gets here.
  _exit(128 + SIGPIPE);
}

}  // namespace morva
