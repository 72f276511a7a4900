#pragma once

#include <string>

#include "veldra/data/Array.hpp"

namespace veldra::data {

// A handle on a character array (16-bit code units).
class CharArray : public Array {
 public:
  // Shares `array` when it is a character array; otherwise throws
  // detail::ArrayException "Can't convert the Array to this TypedArray".
  explicit CharArray(const Array& array);

  // The characters as 8-bit text. Throws detail::ArrayException
  // "Input data can only contain ASCII characters" when a character is not
  // 7-bit.
  std::string asciiText() const;

  // The characters as 16-bit code units.
  std::u16string text() const;
};

}  // namespace veldra::data
