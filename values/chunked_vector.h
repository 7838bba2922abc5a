// A sequence stored in fixed chunks: appending never moves what is stored, growth
// never holds two copies of the whole, and each element costs its own size. The
// list of a large tree holds a million entries this way.
#ifndef MORVA_VALUES_CHUNKED_VECTOR_H_
#define MORVA_VALUES_CHUNKED_VECTOR_H_

#include <cassert>
#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace morva {

template <typename T, std::size_t kChunk = 2048>
class ChunkedVector {
 public:
  ChunkedVector() = default;
  ChunkedVector(const ChunkedVector& other) {
    for (const T& value : other)
      push_back(value);
  }
  ChunkedVector(ChunkedVector&& other) noexcept
      : chunks_(std::move(other.chunks_)), size_(std::exchange(other.size_, 0)) {}
  ChunkedVector& operator=(ChunkedVector other) noexcept {
    std::swap(chunks_, other.chunks_);
    std::swap(size_, other.size_);
    return *this;
  }
  ~ChunkedVector() { truncate(0); }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  T& operator[](std::size_t i) { return *slot(i); }
  const T& operator[](std::size_t i) const { return *const_cast<ChunkedVector*>(this)->slot(i); }

  template <typename... Args>
  T& emplace_back(Args&&... args) {
    // Raw storage: the slots are filled by construction, never zeroed first.
    if (size_ == chunks_.size() * kChunk) {
      // Owned before the list of chunks may grow, which can fail.
      std::unique_ptr<Slot[]> chunk(new Slot[kChunk]);
      chunks_.push_back(std::move(chunk));
    }
    T* placed = new (slot(size_)) T(std::forward<Args>(args)...);
    ++size_;
    return *placed;
  }
  void push_back(const T& value) { emplace_back(value); }
  void push_back(T&& value) { emplace_back(std::move(value)); }

  // Destroys the elements from index n on.
  void truncate(std::size_t n) {
    while (size_ > n)
      slot(--size_)->~T();
    chunks_.resize((size_ + kChunk - 1) / kChunk);
  }

  template <typename Container, typename Value>
  class Iterator {
   public:
    Iterator(Container* container, std::size_t index) : container_(container), index_(index) {}
    Value& operator*() const { return (*container_)[index_]; }
    Value* operator->() const { return &(*container_)[index_]; }
    Iterator& operator++() {
      ++index_;
      return *this;
    }
    friend bool operator==(const Iterator& a, const Iterator& b) { return a.index_ == b.index_; }

   private:
    Container* container_;
    std::size_t index_;
  };
  using iterator = Iterator<ChunkedVector, T>;
  using const_iterator = Iterator<const ChunkedVector, const T>;

  iterator begin() { return {this, 0}; }
  iterator end() { return {this, size_}; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size_}; }

 private:
  struct alignas(T) Slot {
    unsigned char bytes[sizeof(T)];
  };
  T* slot(std::size_t i) {
    assert(i / kChunk < chunks_.size());
    return std::launder(reinterpret_cast<T*>(chunks_[i / kChunk][i % kChunk].bytes));
  }

  std::vector<std::unique_ptr<Slot[]>> chunks_;
  std::size_t size_ = 0;
};

}  // namespace morva

#endif  // MORVA_VALUES_CHUNKED_VECTOR_H_
