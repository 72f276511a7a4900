#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "veldra/data/Array.hpp"

// Input arrays as the host builds them for a call.
namespace pelgrin_host {

// A 1 by N character array of `text`'s bytes, one code unit each (so a
// non-ASCII byte stays a non-ASCII character).
veldra::data::Array charArray(const std::string& text);

// A 1 by N double array.
veldra::data::Array doubleArray(const std::vector<double>& values);

// A 1 by N array of 32-bit integers.
veldra::data::Array int32Array(const std::vector<std::int32_t>& values);

}  // namespace pelgrin_host
