// A value kept out of line behind one pointer: absent until first made, copied
// with its owner. For parts of a record that most records never use.
#ifndef MORVA_FILES_OUT_OF_LINE_H_
#define MORVA_FILES_OUT_OF_LINE_H_

#include <memory>

namespace morva {

template <typename T>
class OutOfLine {
 public:
  OutOfLine() = default;
  OutOfLine(const OutOfLine& other)
      : value_(other.value_ ? std::make_unique<T>(*other.value_) : nullptr) {}
  OutOfLine(OutOfLine&&) noexcept = default;
  OutOfLine& operator=(OutOfLine other) noexcept {
    value_.swap(other.value_);
    return *this;
  }

  explicit operator bool() const { return value_ != nullptr; }
  const T* operator->() const { return value_.get(); }
  // The value, made empty first if there is none.
  T& make() {
    if (!value_) value_ = std::make_unique<T>();
    return *value_;
  }

 private:
  std::unique_ptr<T> value_;
};

}  // namespace morva

#endif  // MORVA_FILES_OUT_OF_LINE_H_
