// What the process sets up before the command runs, and how it ends on a closed pipe.
#ifndef MORVA_PLATFORM_PROCESS_H_
#define MORVA_PLATFORM_PROCESS_H_

namespace morva {

// Restores the default action of SIGPIPE and unblocks it, whatever the parent
// left in the signal mask, so that a closed pipe ends the program at once and
// quietly, as it ends every command of this host; and has the memory of large
// temporary tables given back to the system when they are freed.
void prepareProcess();

// Ends the program as SIGPIPE ends it: a write found its pipe closed (EPIPE), and
// no later phase may run.
[[noreturn]] void endOnClosedPipe();

}  // namespace morva

#endif  // MORVA_PLATFORM_PROCESS_H_
