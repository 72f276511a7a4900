#include "veldra/data/ArrayBuilder.hpp"

#include <cstdint>

#include "array_impl.h"
#include "veldra/data/ArrayException.hpp"

namespace veldra::data {
namespace {

// A 1 by N character array; the caller fills its code units.
CharArray newChars(std::size_t length, char16_t*& units) {
  Array array(detail::newImpl(ArrayType::CHAR, ArrayDims{1, length}));
  units = static_cast<char16_t*>(static_cast<detail::ArrayImpl*>(array.handle())->elements);
  return CharArray(array);
}

}  // namespace

CharArray ArrayBuilder::newCharArray(const std::string& text) {
  // Every byte's high bit, gathered without an early exit so that the
  // compiler can do it many bytes at a time: texts may be hundreds of MB.
  unsigned char highBits = 0;
  for (unsigned char c : text) highBits |= c;
  if (highBits >= 0x80) throw detail::ArrayException("Input data can only contain ASCII characters");
  char16_t* units = nullptr;
  CharArray array = newChars(text.size(), units);
  for (std::size_t i = 0; i < text.size(); ++i) units[i] = static_cast<unsigned char>(text[i]);
  return array;
}

CharArray ArrayBuilder::newCharArray(const std::u16string& text) {
  char16_t* units = nullptr;
  CharArray array = newChars(text.size(), units);
  text.copy(units, text.size());
  return array;
}

template <typename T>
TypedArray<T> ArrayBuilder::newArray(const ArrayDims& dims) {
  return TypedArray<T>(Array(detail::newImpl(detail::typeOf<T>(), dims)));
}

template <typename T>
TypedArray<T> ArrayBuilder::newScalar(T value) {
  TypedArray<T> array = newArray<T>(ArrayDims{1, 1});
  *array.begin() = value;
  return array;
}

#define VELDRA_BUILDER_INSTANCES(T)                                   \
  template TypedArray<T> ArrayBuilder::newArray<T>(const ArrayDims&); \
  template TypedArray<T> ArrayBuilder::newScalar<T>(T);
VELDRA_BUILDER_INSTANCES(float)
VELDRA_BUILDER_INSTANCES(double)
VELDRA_BUILDER_INSTANCES(std::uint64_t)
VELDRA_BUILDER_INSTANCES(std::int32_t)
#undef VELDRA_BUILDER_INSTANCES

}  // namespace veldra::data
