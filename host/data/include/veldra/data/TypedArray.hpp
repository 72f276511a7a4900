#pragma once

#include <cstddef>
#include <cstdint>

#include "veldra/data/Array.hpp"

namespace veldra::data {

// A handle on an array whose elements are of type T (float, double,
// std::uint64_t or std::int32_t). Shares the array like any Array.
template <typename T>
class TypedArray : public Array {
 public:
  // Shares `array` when its elements are of type T; otherwise throws
  // detail::ArrayException "Can't convert the Array to this TypedArray".
  explicit TypedArray(const Array& array);
  explicit TypedArray(Array&& array);

  // The element at linear index `index`, first dimension fastest. Throws
  // detail::ArrayException when the array has no such element.
  T operator[](std::size_t index) const;

  // Writable iteration over all elements in storage order. When the array is
  // shared with another handle, this handle first gets a copy of its own.
  T* begin();
  T* end();

  // Read-only iteration; never copies.
  const T* cbegin() const noexcept;
  const T* cend() const noexcept;

 private:
  static void checkType(const Array& array);
};

extern template class TypedArray<float>;
extern template class TypedArray<double>;
extern template class TypedArray<std::uint64_t>;
extern template class TypedArray<std::int32_t>;

}  // namespace veldra::data
