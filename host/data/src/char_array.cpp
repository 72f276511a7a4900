/*
 * Gives typed access to character arrays. Construction refuses an array whose type is not CHAR, so
 * the two readers can treat the element storage as 16-bit units and copy it into a string.
 */
#include "veldra/data/CharArray.hpp"

#include "veldra/data/ArrayException.hpp"

namespace veldra::data {
namespace {

const Array& checkedChars(const Array& array) {
  if (array.getType() != ArrayType::CHAR) {
    throw detail::ArrayException("Can't convert the Array to this TypedArray");
  }
  return array;
}

}  // namespace

CharArray::CharArray(const Array& array) : Array(checkedChars(array)) {}

std::string CharArray::asciiText() const {
  const auto* units = static_cast<const char16_t*>(elements());
  const std::size_t count = getNumberOfElements();
  // Tested in one pass without an early exit, as newCharArray does.
  char16_t highBits = 0;
  // OR keeps each bit set in any unit, so one comparison settles the whole array: 0x41 and 0xE9
  // combine to 0xE9 and throw. An empty array leaves 0 and gives an empty string.
  for (std::size_t i = 0; i < count; ++i) highBits |= units[i];
  if (highBits >= 0x80) throw detail::ArrayException("Input data can only contain ASCII characters");
  std::string text(count, '\0');
  for (std::size_t i = 0; i < count; ++i) text[i] = static_cast<char>(units[i]);
  return text;
}

std::u16string CharArray::text() const {
  const auto* units = static_cast<const char16_t*>(elements());
  return std::u16string(units, units + getNumberOfElements());
}

}  // namespace veldra::data
