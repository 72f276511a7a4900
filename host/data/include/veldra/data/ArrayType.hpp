#pragma once

#include <cstdint>
#include <vector>

namespace veldra::data {

// Element kind of a host array.
enum class ArrayType { DOUBLE, SINGLE, UINT64, INT32, CHAR };

// Dimension sizes of an array, first dimension first. The first index varies
// fastest in an array's element storage.
using ArrayDims = std::vector<std::uint64_t>;

}  // namespace veldra::data
