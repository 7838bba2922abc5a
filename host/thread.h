// A thread of this host with a stack of the size its work needs. A thread made the
// standard way gets the default stack (8 MiB, or whatever `ulimit -s` says): 64 of
// those take 512 MiB of address space, which a limit on it refuses long before the
// program runs out of memory, and a small `ulimit -s` gives every thread too
// little. The work a helper thread runs keeps no large buffer on its stack.
#ifndef MORVA_HOST_THREAD_H_
#define MORVA_HOST_THREAD_H_

#include <pthread.h>

#include <cstddef>
#include <functional>

namespace morva {

class HostThread {
 public:
  // The stack of a helper thread: the system calls of gathering and deleting, a
  // few frames of the program's own, and room for an exception to unwind. 64 KiB
  // (the work runs in 32 KiB), four times that under a sanitizer: 64 threads take
  // 4 MiB of address space.
  static std::size_t helperStack();

  // Runs body on a new thread with a stack of stackBytes, in the signal mask of the
  // calling thread. Throws std::system_error when the host refuses the thread (a
  // limit on processes, too little address space) and std::bad_alloc.
  HostThread(std::function<void()> body, std::size_t stackBytes);
  HostThread(HostThread&& other) noexcept : id_(other.id_), joinable_(other.joinable_) {
    other.joinable_ = false;
  }
  HostThread(const HostThread&) = delete;
  HostThread& operator=(const HostThread&) = delete;
  HostThread& operator=(HostThread&&) = delete;
  // REQUIRES: joined.
  ~HostThread();

  // Waits until body has returned.
  void join();

 private:
  pthread_t id_{};
  bool joinable_ = false;
};

}  // namespace morva

#endif  // MORVA_HOST_THREAD_H_
