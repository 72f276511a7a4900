#include "array_impl.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "veldra/data/ArrayException.hpp"
#include "veldra/data/diagnostics.hpp"

namespace veldra::data::detail {
namespace {

std::atomic<std::size_t> liveArrays{0};

std::size_t physicalMemory() noexcept {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return SIZE_MAX / 2;
  return static_cast<std::size_t>(pages) * static_cast<std::size_t>(pageSize);
}

// Largest element storage that this layer hands out: the machine's physical
// memory. Anything larger could only end in swapping or in the OOM killer.
// Asked once: the physical page count costs a system call (sysinfo), which
// every array made, an empty one included, would otherwise pay.
std::size_t maxArrayBytes() noexcept {
  static const std::size_t bytes = physicalMemory();
  return bytes;
}

struct FreeElements {
  void operator()(void* p) const noexcept { std::free(p); }
};

}  // namespace

std::size_t elementWidth(ArrayType type) noexcept {
  switch (type) {
    case ArrayType::DOUBLE:
    case ArrayType::UINT64:
      return 8;
    case ArrayType::SINGLE:
    case ArrayType::INT32:
      return 4;
    case ArrayType::CHAR:
      return 2;
  }
  return 8;
}

ArrayImpl* newImpl(ArrayType type, const ArrayDims& dims) {
  std::size_t count = 1;
  for (std::uint64_t d : dims) {
    // A size with the top bit set is a negative one taken as unsigned: it is
    // refused also beside a zero, which would make the count 0.
    if (static_cast<std::int64_t>(d) < 0 || __builtin_mul_overflow(count, d, &count)) {
      throw ArrayException("Array dimensions exceed the maximum array size.");
    }
  }
  const std::size_t width = elementWidth(type);
  if (count > maxArrayBytes() / width) {
    throw ArrayException("Array dimensions exceed the maximum array size.");
  }
  // calloc leaves large blocks as untouched zero pages, so creating an array
  // costs no pass over its memory.
  std::unique_ptr<void, FreeElements> elements;
  if (count != 0) {
    elements.reset(std::calloc(count, width));
    if (!elements) throw ArrayException("Out of memory: the array cannot be allocated.");
  }
  ArrayImpl* impl = new (std::nothrow) ArrayImpl;
  if (impl == nullptr) throw ArrayException("Out of memory: the array cannot be allocated.");
  try {
    impl->dims = dims;
  } catch (const std::bad_alloc&) {
    delete impl;
    throw ArrayException("Out of memory: the array cannot be allocated.");
  }
  impl->type = type;
  impl->count = count;
  impl->elements = elements.release();
  liveArrays.fetch_add(1, std::memory_order_relaxed);
  return impl;
}

ArrayImpl* copyImpl(const ArrayImpl& source) {
  ArrayImpl* copy = newImpl(source.type, source.dims);
  if (source.count != 0) {
    std::memcpy(copy->elements, source.elements, source.count * elementWidth(source.type));
  }
  return copy;
}

void retain(ArrayImpl* impl) noexcept { impl->references.fetch_add(1, std::memory_order_relaxed); }

void release(ArrayImpl* impl) noexcept {
  if (impl->references.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  std::free(impl->elements);
  delete impl;
  liveArrays.fetch_sub(1, std::memory_order_relaxed);
}

}  // namespace veldra::data::detail

namespace veldra::data {

std::size_t liveArrayCount() noexcept {
  return detail::liveArrays.load(std::memory_order_relaxed);
}

}  // namespace veldra::data
