#include "variable_data.h"

#include <new>
#include <utility>

ByteBuffer::ByteBuffer(std::uint64_t size) {
  // The nothrow form: a throwing new that cannot be satisfied aborts under
  // AddressSanitizer instead of throwing, so the failure is raised here.
  char* bytes = new (std::nothrow) char[size];
  if (bytes == nullptr) throw std::bad_alloc();
  bytes_.reset(bytes);
  size_ = size;
}

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : bytes_(std::move(other.bytes_)), size_(std::exchange(other.size_, 0)) {}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
  bytes_ = std::move(other.bytes_);
  size_ = std::exchange(other.size_, 0);
  return *this;
}
