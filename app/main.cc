#include "app/driver.h"
#include "platform/process.h"
#include "platform/text_writer.h"

int main(int argc, char** argv) {
  morva::prepareProcess();
  morva::Console console;
  const int status = morva::runMorva(argc, argv, console.out(), console.err());
  console.out().flush();
  return status;
}
