#include <new>

#include "app/driver.h"
#include "host/process.h"
#include "host/text_writer.h"

int main(int argc, char** argv) {
  try {
    morva::prepareProcess();
    morva::Console console;
    const int status = morva::runMorva(argc, argv, console.out(), console.err());
    // Every phase that writes to the output stream flushes it and reports a
    // failure when it ends; nothing is left for this last flush to report.
    static_cast<void>(console.out().flush());
    return status;
  } catch (const std::bad_alloc&) {
    // Not even the streams could be made.
    morva::reportOutOfMemory();
    return 1;
  }
}
