#include "values/text_pool.h"

#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define MORVA_POOL_POISONS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MORVA_POOL_POISONS 1
#endif
#endif
#if defined(MORVA_POOL_POISONS)
#include <sanitizer/asan_interface.h>
#endif

namespace morva::textpool {

namespace {

// Under AddressSanitizer the pool is the one that ships, with what it holds for
// no one poisoned: a use of a released block, or of the slab beyond what was
// handed out, is caught as with the general allocator.
#if defined(MORVA_POOL_POISONS)
void poison(void* block, std::size_t size) {
  ASAN_POISON_MEMORY_REGION(block, size);
}
void unpoison(void* block, std::size_t size) {
  ASAN_UNPOISON_MEMORY_REGION(block, size);
}
#else
void poison(void*, std::size_t) {}
void unpoison(void*, std::size_t) {}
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
  if (size > kLargestPooled) {
    void* block = std::malloc(size);
    if (block == nullptr) throw std::bad_alloc();
    return block;
  }
  Pool& p = pool();
  const std::size_t rounded = roundedSize(size);
  FreeBlock*& head = p.free[rounded / kGranule - 1];
  if (head != nullptr) {
    FreeBlock* block = head;
    unpoison(block, rounded);
    head = block->next;
    return block;
  }
  if (p.slabLeft < rounded) {
    // The rest of the old slab is too small for this class; it serves no one.
    p.slab = static_cast<char*>(std::malloc(kSlab));
    if (p.slab == nullptr) throw std::bad_alloc();
    p.slabLeft = kSlab;
    poison(p.slab, kSlab);
  }
  void* block = p.slab;
  unpoison(block, rounded);
  p.slab += rounded;
  p.slabLeft -= rounded;
  return block;
}

void release(void* block, std::size_t size) {
  if (size > kLargestPooled) {
    std::free(block);
    return;
  }
  const std::size_t rounded = roundedSize(size);
  FreeBlock*& head = pool().free[rounded / kGranule - 1];
  auto* freed = static_cast<FreeBlock*>(block);
  freed->next = head;
  head = freed;
  poison(freed, rounded);
}

}  // namespace morva::textpool
