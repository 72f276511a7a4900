#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "veldra/data/ArrayType.hpp"

namespace veldra::data::detail {

// The shared state of one array: reference count, kind, dimensions and
// zero-initialised element storage (null when the array has no elements).
struct ArrayImpl {
  std::atomic<std::size_t> references{1};
  ArrayType type = ArrayType::DOUBLE;
  ArrayDims dims;
  std::size_t count = 0;
  void* elements = nullptr;
};

// The kind of an array whose elements are of type T.
template <typename T>
constexpr ArrayType typeOf();
template <>
constexpr ArrayType typeOf<float>() { return ArrayType::SINGLE; }
template <>
constexpr ArrayType typeOf<double>() { return ArrayType::DOUBLE; }
template <>
constexpr ArrayType typeOf<std::uint64_t>() { return ArrayType::UINT64; }
template <>
constexpr ArrayType typeOf<std::int32_t>() { return ArrayType::INT32; }

// Bytes of one element of `type`.
std::size_t elementWidth(ArrayType type) noexcept;

// A new array of `type` and `dims` with one reference and zeroed elements.
// Throws ArrayException when the count overflows, exceeds what this machine
// can hold, or cannot be allocated.
ArrayImpl* newImpl(ArrayType type, const ArrayDims& dims);

// A new array with one reference and a copy of `source`'s elements.
ArrayImpl* copyImpl(const ArrayImpl& source);

void retain(ArrayImpl* impl) noexcept;

// Drops one reference; frees the array with the last one.
void release(ArrayImpl* impl) noexcept;

}  // namespace veldra::data::detail
