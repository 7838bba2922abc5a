// A mutex that clang's thread-safety analysis (-Wthread-safety) can follow, and the
// annotations that say which data a mutex guards and which calls need it held.
// With other compilers the annotations are empty.
#ifndef MORVA_HOST_MUTEX_H_
#define MORVA_HOST_MUTEX_H_

#include <mutex>

#if defined(__clang__)
#define MORVA_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define MORVA_THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(x) MORVA_THREAD_ANNOTATION(capability(x))
#define SCOPED_CAPABILITY MORVA_THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(x) MORVA_THREAD_ANNOTATION(guarded_by(x))
#define REQUIRES(...) MORVA_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define ACQUIRE(...) MORVA_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) MORVA_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define EXCLUDES(...) MORVA_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))

namespace morva {

class CAPABILITY("mutex") Mutex {
 public:
  void lock() ACQUIRE() { mutex_.lock(); }
  void unlock() RELEASE() { mutex_.unlock(); }

 private:
  friend class MutexLock;
  std::mutex mutex_;
};

// Holds a mutex for its scope. A condition variable waits on native(), which
// lets the mutex go while it waits and holds it again before it returns; so does
// a call that runs work without it (see WorkPool::runOne), so to the analysis the
// mutex is held throughout.
class SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) ACQUIRE(mutex) : lock_(mutex.mutex_) {}
  ~MutexLock() RELEASE() {}
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;
  std::unique_lock<std::mutex>& native() { return lock_; }

 private:
  std::unique_lock<std::mutex> lock_;
};

}  // namespace morva

#endif  // MORVA_HOST_MUTEX_H_
