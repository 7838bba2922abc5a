/*
 * Starts the morva binary in a forked child whose standard output goes to a pipe, a
 * pseudo-terminal or a named file, whose standard error goes to a pipe, and, when peak memory is
 * measured, whose descriptor 3 goes to a pipe that carries the launcher's figure. Before exec the
 * child sets limits, signals and the user. The parent drains output and error together through
 * readBoth, which may signal the child once given error text appears, then reaps it with wait4 and
 * only then reads the peak figure.
 */
#include "tests/support/run_morva.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>

namespace morva::testing {

namespace {

// Reads both streams to their end, calling seen() after each piece of err.
void readBoth(int outFd, int errFd, std::string& out, std::string& err,
              const std::function<void()>& seen) {
  // poll skips a negative descriptor, so a stream handed in as -1 (the closed pipe) counts as
  // finished from the start; open counts only the valid ones.
  pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  std::string* sinks[2] = {&out, &err};
  int open = (outFd >= 0) + (errFd >= 0);
  char buffer[65536];
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("poll failed");
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      // One read of at most 64 KiB per stream per wake-up, so a busy stream cannot starve the
      // other; the rest waits for the next poll.
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
        // seen() runs after each piece of error output while the program still runs, so a test can
        // react to text as soon as it shows.
        if (i == 1) seen();
      } else if (n == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        // End of file or a read error ends this stream; a read cut short by EINTR leaves it open
        // for the next poll.
        fds[i].fd = -1;
        --open;
      }
    }
  }
}

}  // namespace

bool permissionsBind() {
  if (::geteuid() != 0) return true;
  // The probe runs in a throwaway child, because dropping groups and ids cannot be undone and the
  // test process must stay root.
  const pid_t child = ::fork();
  if (child == 0) {
    const bool dropped = ::setgroups(0, nullptr) == 0 && ::setresgid(65534, 65534, 65534) == 0 &&
                         ::setresuid(65534, 65534, 65534) == 0;
    ::_exit(dropped ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // Only a normal exit with status 0 means all three calls succeeded; a child ended by a signal
  // counts as failure.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

Outcome runMorva(const std::vector<std::string>& arguments, const std::string& directory,
                 const RunOptions& options) {
  int outPipe[2];
  int errPipe[2];
  int peakPipe[2] = {-1, -1};
  // Close-on-exec keeps these ends out of the program, while the copies that dup2 makes on
  // descriptors 1 to 3 lose that flag and survive exec.
  if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0 ||
      (options.measurePeak && ::pipe2(peakPipe, O_CLOEXEC) != 0)) {
    throw std::runtime_error("pipe failed");
  }
  // Closed before fork, so no process holds a reading end and the program's writes meet a pipe
  // with no reader.
  if (options.closedPipe) {
    ::close(outPipe[0]);
    outPipe[0] = -1;
  }
  int terminal = -1;
  std::string terminalName;
  if (options.terminal) {
    terminal = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0 || ::grantpt(terminal) != 0 || ::unlockpt(terminal) != 0) {
      throw std::runtime_error("no pseudo-terminal");
    }
    terminalName = ::ptsname(terminal);
    ::close(outPipe[0]);
    // The terminal's master side takes the place of the pipe's reading end, so out collects what
    // the program writes to the terminal.
    outPipe[0] = terminal;
  }
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    if (options.terminal) {
      // The child opens the slave side by name; O_NOCTTY keeps it from becoming the controlling
      // terminal.
      const int fd = ::open(terminalName.c_str(), O_RDWR | O_NOCTTY);
      struct termios mode {};
      ::tcgetattr(fd, &mode);
      ::cfmakeraw(&mode);
      ::tcsetattr(fd, TCSANOW, &mode);
      ::dup2(fd, 1);
    } else if (!options.stdoutPath.empty()) {
      // There is no O_CREAT, so the file must already exist.
      const int fd =
          ::open(options.stdoutPath.c_str(), O_WRONLY | (options.appendStdout ? O_APPEND : 0));
      ::dup2(fd, 1);
    } else {
      ::dup2(outPipe[1], 1);
    }
    ::dup2(errPipe[1], 2);
    if (options.measurePeak) ::dup2(peakPipe[1], 3);
    // The command starts with the three streams only, whatever the test runner
    // left open, so that a limit on descriptors counts from there (the launcher
    // that measures it closes its own descriptor 3 for it).
    ::close_range(options.measurePeak ? 4 : 3, ~0u, 0);
    // Exit codes 126, 125 and 127 tell a bad directory, a failed user change and a failed exec
    // apart.
    if (::chdir(directory.c_str()) != 0) ::_exit(126);
    ::setenv("TZ", "UTC", 1);
    ::signal(SIGPIPE, SIG_DFL);
    // A blocked mask survives exec, unlike a handler, so the program starts with SIGPIPE blocked
    // but not ignored.
    if (options.pipeSignalBlocked) {
      sigset_t pipe;
      sigemptyset(&pipe);
      sigaddset(&pipe, SIGPIPE);
      ::sigprocmask(SIG_BLOCK, &pipe, nullptr);
    }
    if (options.addressSpaceLimit != 0) {
      const struct rlimit limit = {options.addressSpaceLimit, options.addressSpaceLimit};
      ::setrlimit(RLIMIT_AS, &limit);
    }
    if (options.descriptorLimit != 0) {
      const struct rlimit limit = {options.descriptorLimit, options.descriptorLimit};
      ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    if (options.processLimit != 0) {
      const struct rlimit limit = {options.processLimit, options.processLimit};
      ::setrlimit(RLIMIT_NPROC, &limit);
    }
    // The limits above are set while still root. Groups go first, then the group id, then the user
    // id, because after setresuid no more changes are allowed.
    if (options.unprivileged && ::geteuid() == 0) {
      const unsigned user = options.user;
      if (::setgroups(0, nullptr) != 0 || ::setresgid(user, user, user) != 0 ||
          ::setresuid(user, user, user) != 0) {
        ::_exit(125);
      }
    }
    if (options.ignoredSignal != 0) ::signal(options.ignoredSignal, SIG_IGN);
    std::vector<char*> argv;
    // With measurePeak the launcher comes first and takes the program path and the arguments as
    // its own.
    std::string launcher = MORVA_PEAK_LAUNCHER;
    std::string program = MORVA_BINARY;
    if (options.measurePeak) argv.push_back(launcher.data());
    argv.push_back(program.data());
    std::vector<std::string> copies = arguments;
    for (std::string& argument : copies)
      argv.push_back(argument.data());
    argv.push_back(nullptr);
    ::execv(argv.front(), argv.data());
    ::_exit(127);
  }
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  // Closing the parent's write ends lets readBoth see end of file once the child and its
  // descendants close theirs.
  if (options.measurePeak) ::close(peakPipe[1]);
  Outcome outcome;
  bool interrupted = false;
  readBoth(outPipe[0], errPipe[0], outcome.out, outcome.err, [&] {
    if (options.interruptWith != 0 && !interrupted &&
        outcome.err.find(options.interruptAfter) != std::string::npos) {
      interrupted = true;
      ::kill(child, options.interruptWith);
    }
  });
  int status = 0;
  struct rusage usage {};
  while (::wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  // When a signal ends the program, status keeps Outcome's default of -1.
  if (WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
  if (options.measurePeak) {
    char peak[32] = {};
    // Read only after the child is reaped, so the launcher has written its figure and exited; the
    // zeroed last byte ends the string for atol.
    const ssize_t got = ::read(peakPipe[0], peak, sizeof peak - 1);
    outcome.peakKilobytes = got > 0 ? std::atol(peak) : 0;
    ::close(peakPipe[0]);
  }
  return outcome;
}

// For example, pid 123456 gives 61000 + 3456 = 64456.
unsigned userOfItsOwn() {
  // Among the numbers this host keeps for users made on demand (61000 to 64999),
  // which a container's user namespace still maps.
  return 61000u + static_cast<unsigned>(::getpid()) % 4000u;
}

// A "\r\n" already in the text becomes "\r\r\n".
std::string crlf(const std::string& text) {
  std::string result;
  for (char c : text) {
    if (c == '\n') result.push_back('\r');
    result.push_back(c);
  }
  return result;
}

}  // namespace morva::testing
