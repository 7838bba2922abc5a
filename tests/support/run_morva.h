// Runs the built morva binary in a directory with TZ=UTC and captures its exact
// output bytes.
#ifndef MORVA_TESTS_SUPPORT_RUN_MORVA_H_
#define MORVA_TESTS_SUPPORT_RUN_MORVA_H_

#include <cstdint>
#include <string>
#include <vector>

namespace morva::testing {

struct Outcome {
  int status = -1;  // exit status, or -1 when a signal ended the program
  int signal = 0;
  long peakKilobytes = 0;  // with measurePeak: the most resident memory the program used
  std::string out;
  std::string err;
};

struct RunOptions {
  // Where standard output goes instead of the captured pipe ("/dev/full").
  std::string stdoutPath;
  // stdoutPath is opened for appending, as the shell's ">>" opens it.
  bool appendStdout = false;
  // Standard output is a terminal (a pseudo-terminal in raw mode, so that the
  // bytes arrive as written); its bytes are captured as out.
  bool terminal = false;
  // SIGPIPE is blocked in the signal mask the program inherits.
  bool pipeSignalBlocked = false;
  // Limits set before the program starts; 0 leaves the limit as it is.
  std::uint64_t addressSpaceLimit = 0;
  unsigned descriptorLimit = 0;
  unsigned processLimit = 0;  // RLIMIT_NPROC: binds a user other than root
  // A signal sent to the program as soon as its error stream has shown the text
  // interruptAfter ("deleting...").
  int interruptWith = 0;
  std::string interruptAfter;
  // Standard output is a pipe whose reading end is already closed.
  bool closedPipe = false;
  // Run as an unprivileged user when started as root, so that permissions bind:
  // "nobody", or the user of that number. A limit on processes counts every
  // process of its user, so a test that sets one runs as a user of its own.
  bool unprivileged = false;
  unsigned user = 65534;
  // A signal the program starts with ignored, as nohup ignores SIGHUP.
  int ignoredSignal = 0;
  // The program is started from a small process that measures its peak resident
  // memory (Outcome::peakKilobytes); a signal sent to it would not reach the
  // program, so interruptWith is not for such a run.
  bool measurePeak = false;
};

// A user number that no account and no other test uses, for this process.
unsigned userOfItsOwn();

// Whether a command can run where permissions bind: as a user other than root, or
// as root able to become the user "nobody".
bool permissionsBind();

Outcome runMorva(const std::vector<std::string>& arguments, const std::string& directory,
                 const RunOptions& options = {});

// What every run writes first to the error stream.
inline const std::string kBanner =
    "Dorvenix  v1.0\r\nMorva lists, sorts, filters and deletes files by skeleton\r\n\r\n";

// The text with every "\n" written as "\r\n".
std::string crlf(const std::string& text);

}  // namespace morva::testing

#endif  // MORVA_TESTS_SUPPORT_RUN_MORVA_H_
