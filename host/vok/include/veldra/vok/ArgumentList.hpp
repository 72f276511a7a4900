#pragma once

#include <cstddef>
#include <cstdint>

#include "veldra/data/Array.hpp"

namespace veldra::vok {

// A view of a run of arrays that the caller owns, with a declared size that
// bounds nothing. Copies view the same arrays.
class ArgumentList {
 public:
  ArgumentList(veldra::data::Array* first, veldra::data::Array* last, std::int64_t declaredSize) noexcept
      : first_(first), last_(last), size_(declaredSize) {}

  // The array at `index`. Bounded by the arrays in the list, not by the
  // declared size: throws veldra::engine::Exception "ArgumentList index out
  // of range." when the list holds `index` or fewer arrays.
  veldra::data::Array& operator[](std::size_t index);

  // The declared size.
  std::int64_t size() const noexcept { return size_; }

  veldra::data::Array* begin() const noexcept { return first_; }
  veldra::data::Array* end() const noexcept { return last_; }

 private:
  veldra::data::Array* first_;
  veldra::data::Array* last_;
  std::int64_t size_;
};

}  // namespace veldra::vok
