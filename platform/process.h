// What the process sets up before the command runs.
#ifndef MORVA_PLATFORM_PROCESS_H_
#define MORVA_PLATFORM_PROCESS_H_

namespace morva {

// Restores the default action of SIGPIPE, so that a closed pipe ends the program at
// once and quietly, as it ends every command of this host; and has the memory of
// large temporary tables given back to the system when they are freed.
void prepareProcess();

}  // namespace morva

#endif  // MORVA_PLATFORM_PROCESS_H_
