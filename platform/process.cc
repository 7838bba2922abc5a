#include "platform/process.h"

#include <malloc.h>

#include <csignal>

namespace morva {

void prepareProcess() {
  std::signal(SIGPIPE, SIG_DFL);
  // A fixed threshold: blocks of a megabyte and more are mapped on their own and
  // unmapped when freed, instead of the threshold rising after the first one.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
}

}  // namespace morva
