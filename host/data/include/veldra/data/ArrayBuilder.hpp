#pragma once

#include <string>

#include "veldra/data/ArrayType.hpp"
#include "veldra/data/CharArray.hpp"
#include "veldra/data/TypedArray.hpp"

namespace veldra::data {

// The array factory. Every array it makes is new, owned by the returned
// handle alone, with its elements set to zero unless a value is given.
// Failures are detail::ArrayException.
class ArrayBuilder {
 public:
  ArrayBuilder() = default;

  // A 1 by N character array holding `text`. Throws "Input data can only
  // contain ASCII characters", creating nothing, when a byte is 0x80 or more.
  CharArray newCharArray(const std::string& text);

  // A 1 by N character array of arbitrary 16-bit code units.
  CharArray newCharArray(const std::u16string& text);

  // An array of T with dimensions `dims`. Refused when the element count
  // overflows or the array is larger than this machine can hold.
  template <typename T>
  TypedArray<T> newArray(const ArrayDims& dims);

  // A 1 by 1 array of T holding `value`.
  template <typename T>
  TypedArray<T> newScalar(T value);
};

}  // namespace veldra::data
