#include "app/driver.h"
#include "host/process.h"
#include "host/text_writer.h"

int main(int argc, char** argv) {
  morva::prepareProcess();
  morva::Console console;
  const int status = morva::runMorva(argc, argv, console.out(), console.err());
  // Every phase that writes to the output stream flushes it and reports a failure
  // when it ends; nothing is left for this last flush to report.
  static_cast<void>(console.out().flush());
  return status;
}
