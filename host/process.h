// What the process sets up before the command runs, and how it ends on a closed pipe.
#ifndef MORVA_HOST_PROCESS_H_
#define MORVA_HOST_PROCESS_H_

#include <signal.h>

namespace morva {

// Restores the default action of SIGPIPE and unblocks it, whatever the parent
// left in the signal mask, so that a closed pipe ends the program at once and
// quietly, as it ends every command of this host; has the memory of large
// temporary tables given back to the system when they are freed; and makes sure
// that memory running out is said ("ERROR: out of memory", exit status 1) even
// where it runs out before the run or while unwinding.
void prepareProcess();

// Gives the memory freed so far back to the system, from every thread's heap. A
// thread's heap keeps what it freed for that thread's later use, so what one
// thread made and another let go of would otherwise stay with the process.
void giveBackFreeMemory();

// Writes "ERROR: out of memory" to the error stream, needing no memory for it: for
// when the program's own streams could not be made.
void reportOutOfMemory();

// Ends the program as SIGPIPE ends it: a write found its pipe closed (EPIPE), and
// no later phase may run.
[[noreturn]] void endOnClosedPipe();

// Holds the interrupts (SIGINT, SIGTERM, SIGHUP) back from the calling thread
// while it lives, so that a step that must not be cut in two is finished first;
// pending() tells whether one came meanwhile, and letThrough() lets it take effect:
// the program then ends as the signal ends it (its default action). A signal the
// process ignores (nohup's SIGHUP) is no interrupt: pending() takes it and says no. When it lives
// no longer, one that came meanwhile takes effect too. The threads of a work pool
// never take them (work_pool.h), so they come to the thread that holds them back.
class InterruptsHeld {
 public:
  InterruptsHeld();
  InterruptsHeld(const InterruptsHeld&) = delete;
  InterruptsHeld& operator=(const InterruptsHeld&) = delete;
  ~InterruptsHeld();
  bool pending() const;
  // Returns only where the signal does not end the program.
  void letThrough() const;

 private:
  sigset_t held_;
  sigset_t before_;
};

// The interrupts above, as a set.
sigset_t interruptSignals();

}  // namespace morva

#endif  // MORVA_HOST_PROCESS_H_
