// The checks of the fuzz targets: a broken property stops the run at once.
#ifndef MORVA_FUZZ_FUZZ_CHECK_H_
#define MORVA_FUZZ_FUZZ_CHECK_H_

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                            \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (false)

#endif  // MORVA_FUZZ_FUZZ_CHECK_H_
