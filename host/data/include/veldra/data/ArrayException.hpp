#pragma once

#include "veldra/Exception.hpp"

namespace veldra::data::detail {

// Thrown by the data-array interface when it refuses an operation: a failed
// conversion, a text it cannot hold, dimensions it cannot allocate, an element
// index past the end.
class ArrayException : public veldra::Exception {
 public:
  using veldra::Exception::Exception;
  ~ArrayException() override;
};

}  // namespace veldra::data::detail
