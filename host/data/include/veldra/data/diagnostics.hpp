#pragma once

#include <cstddef>

namespace veldra::data {

// Number of arrays of this layer that exist now, in any process-wide handle.
// Lets a test check that a call released every array it made.
std::size_t liveArrayCount() noexcept;

}  // namespace veldra::data
