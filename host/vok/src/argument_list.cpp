/*
 * Indexing takes the list's length from its two pointers, so a null pair counts as empty.
 */
#include "veldra/vok/ArgumentList.hpp"

#include "veldra/engine/Exception.hpp"

namespace veldra::vok {

veldra::data::Array& ArgumentList::operator[](std::size_t index) {
  if (index >= static_cast<std::size_t>(last_ - first_)) {
    throw veldra::engine::Exception("ArgumentList index out of range.");
  }
  return first_[index];
}

}  // namespace veldra::vok
