/*
 * Starts a pthread with a chosen stack size, handing it a heap copy of the body that the thread
 * itself deletes once the body returns; join() must come before destruction, and a move leaves the
 * source with nothing to join.
 */
#include "host/thread.h"

#include <cassert>
#include <memory>
#include <system_error>

namespace morva {

namespace {

void* runBody(void* body) {
  const std::unique_ptr<std::function<void()>> own(static_cast<std::function<void()>*>(body));
  (*own)();
  return nullptr;
}

// The sanitizers' frames are several times larger than the program's own.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr std::size_t kSanitizerFactor = 4;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr std::size_t kSanitizerFactor = 4;
#else
constexpr std::size_t kSanitizerFactor = 1;
#endif
#else
constexpr std::size_t kSanitizerFactor = 1;
#endif

}  // namespace

std::size_t HostThread::helperStack() {
  // 65536 bytes, or 262144 under a sanitizer.
  return std::size_t{64} * 1024 * kSanitizerFactor;
}

HostThread::HostThread(std::function<void()> body, std::size_t stackBytes) {
  auto owned = std::make_unique<std::function<void()>>(std::move(body));
  pthread_attr_t attributes;
  if (const int err = pthread_attr_init(&attributes); err != 0) {
    throw std::system_error(err, std::generic_category(), "pthread_attr_init");
  }
  int err = pthread_attr_setstacksize(&attributes, stackBytes);
  // Only on success does the thread take the body; on failure owned still holds it and frees it as
  // the exception leaves.
  if (err == 0) err = pthread_create(&id_, &attributes, runBody, owned.get());
  pthread_attr_destroy(&attributes);
  if (err != 0) throw std::system_error(err, std::generic_category(), "pthread_create");
  owned.release();  // the thread owns it now
  joinable_ = true;
}

HostThread::~HostThread() {
  assert(!joinable_);
}

void HostThread::join() {
  // A second join, or one after a move, does nothing.
  if (!joinable_) return;
  pthread_join(id_, nullptr);
  joinable_ = false;
}

}  // namespace morva
