#include "platform/text_pool.h"

#include <cstdlib>
#include <new>

namespace morva::textpool {

namespace {

// Under AddressSanitizer every block comes from the general allocator, so that a
// use after release is caught.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPooled = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kPooled = false;
#else
constexpr bool kPooled = true;
#endif
#else
constexpr bool kPooled = true;
#endif

constexpr std::size_t kClasses = kLargestPooled / kGranule;
constexpr std::size_t kSlab = 256 * 1024;

struct FreeBlock {
  FreeBlock* next;
};

struct Pool {
  FreeBlock* free[kClasses] = {};
  char* slab = nullptr;
  std::size_t slabLeft = 0;
};

Pool& pool() {
  // Never destroyed: see the header.
  static Pool* const instance = new Pool();
  return *instance;
}

}  // namespace

void* allocate(std::size_t size) {
  if (!kPooled || size > kLargestPooled) {
    void* block = std::malloc(size);
    if (block == nullptr) throw std::bad_alloc();
    return block;
  }
  Pool& p = pool();
  const std::size_t rounded = roundedSize(size);
  FreeBlock*& head = p.free[rounded / kGranule - 1];
  if (head != nullptr) {
    FreeBlock* block = head;
    head = block->next;
    return block;
  }
  if (p.slabLeft < rounded) {
    // The rest of the old slab is too small for this class; it serves no one.
    p.slab = static_cast<char*>(std::malloc(kSlab));
    if (p.slab == nullptr) throw std::bad_alloc();
    p.slabLeft = kSlab;
  }
  void* block = p.slab;
  p.slab += rounded;
  p.slabLeft -= rounded;
  return block;
}

void release(void* block, std::size_t size) {
  if (!kPooled || size > kLargestPooled) {
    std::free(block);
    return;
  }
  FreeBlock*& head = pool().free[roundedSize(size) / kGranule - 1];
  auto* freed = static_cast<FreeBlock*>(block);
  freed->next = head;
  head = freed;
}

}  // namespace morva::textpool
