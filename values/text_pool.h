// Storage for the many small texts of a large listing: blocks of a few size
// classes carved from large slabs, with a free list per class. A block costs its
// rounded size and nothing more, where the general allocator adds a header and
// rounds further. Larger requests go to the general allocator.
//
// The pool serves one thread. It lives as long as the process, so that a text held
// by a static object can be released at any time, also during exit.
#ifndef MORVA_VALUES_TEXT_POOL_H_
#define MORVA_VALUES_TEXT_POOL_H_

#include <cstddef>

namespace morva::textpool {

inline constexpr std::size_t kGranule = 8;
inline constexpr std::size_t kLargestPooled = 256;

// The bytes a block for size bytes really holds.
constexpr std::size_t roundedSize(std::size_t size) {
  return size <= kLargestPooled ? (size + kGranule - 1) / kGranule * kGranule : size;
}

// REQUIRES: size > 0. The block holds roundedSize(size) bytes.
void* allocate(std::size_t size);
// REQUIRES: block came from allocate with the same size.
void release(void* block, std::size_t size);

}  // namespace morva::textpool

#endif  // MORVA_VALUES_TEXT_POOL_H_
