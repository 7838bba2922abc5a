// Prints the memory budget a run started here would learn, in bytes: what
// bench/run.sh --memory reports beside the run in the same memory cgroup.
#include <cstdio>

#include "host/memory_budget.h"

int main() {
  std::printf("%llu\n", static_cast<unsigned long long>(morva::hostMemoryBudget()));
  return 0;
}
