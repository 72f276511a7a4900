/*
 * Implements a shared handle over a reference-counted array block. Copies add a reference, moves
 * hand theirs over, and destruction or reassignment drops one through release, which frees the
 * block with the last. Before a write, unshare gives the handle a block of its own. A moved-from
 * handle holds null and must be given an array again before its getters are used.
 */
#include "veldra/data/Array.hpp"

#include <utility>

#include "array_impl.h"

namespace veldra::data {

Array::Array() : impl_(detail::newImpl(ArrayType::DOUBLE, ArrayDims{0, 0})) {}

Array::Array(void* handle) noexcept : impl_(static_cast<detail::ArrayImpl*>(handle)) {}

Array Array::shared(void* handle) noexcept {
  detail::retain(static_cast<detail::ArrayImpl*>(handle));
  return Array(handle);
}

Array::Array(const Array& other) noexcept : impl_(other.impl_) { detail::retain(impl_); }

Array::Array(Array&& other) noexcept : impl_(std::exchange(other.impl_, nullptr)) {}

Array& Array::operator=(const Array& other) noexcept {
  // Two handles on the same array, self-assignment included, need no change of count.
  if (impl_ != other.impl_) {
    detail::retain(other.impl_);
    if (impl_ != nullptr) detail::release(impl_);
    impl_ = other.impl_;
  }
  return *this;
}

Array& Array::operator=(Array&& other) noexcept {
  if (this != &other) {
    if (impl_ != nullptr) detail::release(impl_);
    impl_ = std::exchange(other.impl_, nullptr);
  }
  return *this;
}

Array::~Array() {
  if (impl_ != nullptr) detail::release(impl_);
}

ArrayType Array::getType() const noexcept { return impl_->type; }

ArrayDims Array::getDimensions() const { return impl_->dims; }

std::size_t Array::getNumberOfElements() const noexcept { return impl_->count; }

void* Array::handle() const noexcept { return impl_; }

void* Array::newReference() const noexcept {
  detail::retain(impl_);
  return impl_;
}

void Array::unshare() {
  if (impl_->references.load(std::memory_order_acquire) == 1) return;
  // Copied before the old reference is dropped, so a throw leaves this handle on its shared array.
  detail::ArrayImpl* own = detail::copyImpl(*impl_);
  detail::release(impl_);
  impl_ = own;
}

void* Array::elements() const noexcept { return impl_->elements; }

}  // namespace veldra::data
