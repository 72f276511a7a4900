/*
 * Puts a typed view over an untyped array. The element type is checked once, at construction, and
 * the accessors rely on that when they cast the storage. Writable pointers come from begin(),
 * which calls unshare() first, while cbegin() and cend() leave the storage as it is.
 */
#include "veldra/data/TypedArray.hpp"

#include <utility>

#include "array_impl.h"
#include "veldra/data/ArrayException.hpp"

namespace veldra::data {
template <typename T>
void TypedArray<T>::checkType(const Array& array) {
  if (array.getType() != detail::typeOf<T>()) {
    throw detail::ArrayException("Can't convert the Array to this TypedArray");
  }
}

template <typename T>
TypedArray<T>::TypedArray(const Array& array) : Array((checkType(array), array)) {}

// The comma operator runs the check before the base takes over the array, so a mismatch throws
// while the caller's array is still intact.
template <typename T>
TypedArray<T>::TypedArray(Array&& array) : Array((checkType(array), std::move(array))) {}

template <typename T>
T TypedArray<T>::operator[](std::size_t index) const {
  if (index >= getNumberOfElements()) {
    throw detail::ArrayException("Index exceeds the number of array elements.");
  }
  return cbegin()[index];
}

template <typename T>
T* TypedArray<T>::begin() {
  unshare();
  return static_cast<T*>(elements());
}

template <typename T>
T* TypedArray<T>::end() {
  // Going through begin() runs unshare() here too, so both ends refer to the same storage
  // whichever is asked for first.
  return begin() + getNumberOfElements();
}

template <typename T>
const T* TypedArray<T>::cbegin() const noexcept {
  return static_cast<const T*>(elements());
}

template <typename T>
const T* TypedArray<T>::cend() const noexcept {
  return cbegin() + getNumberOfElements();
}

template class TypedArray<float>;
template class TypedArray<double>;
template class TypedArray<std::uint64_t>;
template class TypedArray<std::int32_t>;

}  // namespace veldra::data
