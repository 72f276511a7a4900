#include "checkpoint/variable_data.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

ByteBuffer::ByteBuffer(std::uint64_t size) {
  // No object may be larger than PTRDIFF_MAX bytes: a negative size from a
  // file, taken as unsigned, fails here without asking the allocator.
  if (size > static_cast<std::uint64_t>(PTRDIFF_MAX)) throw std::bad_alloc();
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
