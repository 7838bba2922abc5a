#include "platform/process.h"

#include <malloc.h>
#include <signal.h>
#include <unistd.h>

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

void endOnClosedPipe() {
  defaultPipeSignal();
  raise(SIGPIPE);
  // Only a process that cannot receive the signal at all gets here.
  _exit(128 + SIGPIPE);
}

}  // namespace morva
