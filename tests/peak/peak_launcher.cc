// Runs the program its arguments name and writes the most memory the program held
// resident, in kilobytes, to descriptor 3. Linux charges a process started from a
// grown one with that one's resident memory (a forked copy counts its parent's
// pages, and the figure survives exec), so a test program that has run many tests
// cannot measure a command it starts itself; this small program starts it instead.
// It passes on the exit status, and a signal that ended the program ends it too.

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  fcntl(3, F_SETFD, FD_CLOEXEC);
  const pid_t child = fork();
  if (child < 0) return 126;
  if (child == 0) {
    execv(argv[1], argv + 1);
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  while (wait4(child, &status, 0, &usage) < 0) {
  }
  dprintf(3, "%ld", usage.ru_maxrss);
  if (WIFSIGNALED(status)) {
    signal(WTERMSIG(status), SIG_DFL);
    raise(WTERMSIG(status));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
